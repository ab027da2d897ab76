// What the POSIX path resolver needs of the file layer beyond platform/files.h.
#pragma once

struct PlatformFile;

// fileOpenRead, telling in `*absent` whether nothing is there under that name, so that another
// spelling of the path is worth trying.
PlatformFile* openRegularFile(const char* path, bool* absent, bool* outOfMemory);
