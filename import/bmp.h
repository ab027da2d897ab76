#pragma once

#include <cstddef>
#include <cstdint>

#include "store/route.h"

enum class PictureResult { ok, badFormat, notMonochrome, tooLarge, outOfMemory };

// How source bytes become "set = black" bytes: target = (source & keep) ^ flip.
struct PixelTransform {
    uint8_t keep, flip;
};

// What the headers and the palette of a one-bit BMP say about its pixel rows.
struct BmpLayout {
    uint32_t pixelOffset;  // where the rows start in the file
    uint32_t pixelBytes;   // how far from there the rows reach (0: no pixel data)
    uint16_t width, height;
    bool topDown;           // rows stored top first
    uint32_t sourceStride;  // bytes from one stored row to the next
    PixelTransform transform;
};

// The most leading bytes of a file that readBmpLayout looks at: the file header, the largest
// information header and a palette of two 4-byte entries.
constexpr size_t bmpHeadBytes = 14 + 124 + 2 * 4;

// Reads the headers and the palette from the first `size` bytes of a file. Anything but ok means
// the picture is refused (a picture too large for its record is tooLarge).
PictureResult readBmpLayout(const uint8_t* head, size_t size, BmpLayout* layout);

// Converts the rows into a new picture: `pixels` are the `size` bytes read from the layout's
// pixel offset (fewer than pixelBytes: the rows are cut, and the picture is refused). Rows come
// out top first, a set bit for every black pixel whatever the palette's order. On anything but
// ok, *out is left null.
PictureResult decodeMonoPixels(const BmpLayout& layout, const uint8_t* pixels, size_t size,
                               MonoImage** out);

// Both steps over a whole file in memory.
PictureResult decodeMonoBmp(const uint8_t* data, size_t size, MonoImage** out);
