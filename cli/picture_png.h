// Pictures of a database as PNG files, for seeing them as the handheld will show them.
#pragma once

#include "pdb/database_description.h"

// Writes `picture` (with pixels, its size matching its width and height) to `path` as a PNG of
// the same width and height, black for a set bit and white for a clear one, replacing any file
// there. False when memory runs out or the file cannot be written completely; a file that was
// begun is removed again.
bool writePicturePng(const StoredPicture& picture, const char* path);
