// The one writer of one-bit BMP files for the test suites and the benchmarks: the 40-byte
// header and a two-entry palette, as most tools write them. Header-only, so the Windows
// benchmarks and the native tests take it without a library of their own.
#pragma once

#include <cstdint>
#include <string>

// Appends the low `bytes` bytes of `value`, least significant first.
inline void putLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The bytes one stored row of a one-bit picture `width` pixels wide takes: whole 32-bit words.
inline uint32_t bmpRowBytes(uint32_t width) {
    return (width + 31) / 32 * 4;
}

enum class BmpRows { bottomUp, topDown };
enum class BmpPalette { blackFirst, whiteFirst };

// A one-bit BMP file `width` x `height` around `pixels`, the stored rows (bmpRowBytes each) in
// file order: bottom row first, or top row first with a negative height. A pixel's bit is the
// index of its colour in the palette, [black, white] or [white, black].
inline std::string oneBitBmp(uint32_t width, uint32_t height, BmpRows order, BmpPalette palette,
                             const std::string& pixels) {
    const uint32_t offset = 14 + 40 + 8;
    const uint32_t dataSize = static_cast<uint32_t>(pixels.size());
    std::string bmp;
    bmp.reserve(offset + dataSize);
    bmp += "BM";
    putLE(bmp, offset + dataSize, 4);
    putLE(bmp, 0, 4);
    putLE(bmp, offset, 4);
    putLE(bmp, 40, 4);
    putLE(bmp, width, 4);
    putLE(bmp, order == BmpRows::topDown ? 0u - height : height, 4);
    putLE(bmp, 1, 2);  // planes
    putLE(bmp, 1, 2);  // bits per pixel
    putLE(bmp, 0, 4);  // no compression
    putLE(bmp, dataSize, 4);
    putLE(bmp, 2835, 4);  // 72 dots per inch
    putLE(bmp, 2835, 4);
    putLE(bmp, 2, 4);  // colours used
    putLE(bmp, 2, 4);  // colours that matter
    const std::string black("\0\0\0\0", 4), white("\xFF\xFF\xFF\0", 4);
    bmp += palette == BmpPalette::blackFirst ? black + white : white + black;
    return bmp + pixels;
}
