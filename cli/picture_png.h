// Pictures of a database as PNG files, for seeing them as the handheld will show them.
#pragma once

#include "pdb/database_description.h"

// Writes `picture` (with pixels, its size matching its width and height) to `path` as a PNG of
// the same width and height, black for a set bit and white for a clear one, replacing any file
// there, a link under that name included (never written through). False when memory runs out or
// the file cannot be written completely, `*error` then the system's error code (0 when it gave
// none); a file there stays as it was and nothing is left behind.
bool writePicturePng(const StoredPicture& picture, const char* path, unsigned long* error);
