#pragma once

#include <cstddef>
#include <cstdint>

#include "store/route.h"

enum class PictureResult { ok, badFormat, notMonochrome, tooLarge, outOfMemory };

// Converts the bytes of a one-bit BMP file into a new picture: rows top first, a set bit for
// every black pixel whatever the palette's order. On anything but ok, *out is left null.
PictureResult decodeMonoBmp(const uint8_t* data, size_t size, MonoImage** out);
