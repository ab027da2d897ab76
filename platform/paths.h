// Paths as this operating system forms them. Where a picture named in a route file is looked
// for is fileOpenPicture's (files.h).
#pragma once

#include <cstddef>

// Separator between a folder and a name in the paths this platform builds.
extern const char pathSeparator;
// Longest path, terminating zero included, that the program forms.
extern const size_t maxPathBytes;

// Makes `path` absolute against the current folder without resolving links; false when the
// result does not fit `outSize` bytes.
bool absolutePath(const char* path, char* out, size_t outSize);
