// A stored picture as a one-bit BMP file that the import reads back to the same bytes.
#pragma once

#include <string>

#include "pdb/database_description.h"

// The BMP of `picture`: the 40-byte header, the palette [black, white], the rows bottom-up, each
// padded to whole 32-bit words. A stored set bit is black, so every bit is written inverted;
// the bits past the width in each stored row travel too, since the import copies rows whole.
// A picture whose bytes fall short of its width and height is completed with white. Replaces
// what `bmp` held, which keeps its room from picture to picture.
void monoBmpFile(const StoredPicture& picture, std::string& bmp);
