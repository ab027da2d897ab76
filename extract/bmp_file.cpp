#include "extract/bmp_file.h"

#include <cstdint>

#include "store/route.h"

namespace {

// BMP numbers are little-endian.
void putLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string monoBmpFile(const StoredPicture& picture) {
    const uint32_t rowBytes = static_cast<uint32_t>(monoRowBytes(picture.width));
    const uint32_t stride = (uint32_t{picture.width} + 31) / 32 * 4;
    const uint32_t pixels = rowBytes > 0 ? stride * picture.height : 0;
    const uint32_t offset = 14 + 40 + 8;
    std::string bmp;
    bmp.reserve(offset + pixels);
    bmp += "BM";
    putLE(bmp, offset + pixels, 4);
    putLE(bmp, 0, 4);
    putLE(bmp, offset, 4);
    putLE(bmp, 40, 4);
    putLE(bmp, picture.width, 4);
    putLE(bmp, picture.height, 4);
    putLE(bmp, 1, 2);  // planes
    putLE(bmp, 1, 2);  // bits per pixel
    putLE(bmp, 0, 4);  // no compression
    putLE(bmp, pixels, 4);
    putLE(bmp, 2835, 4);  // 72 dots per inch
    putLE(bmp, 2835, 4);
    putLE(bmp, 2, 4);  // colours used
    putLE(bmp, 2, 4);  // colours that matter
    bmp.append("\0\0\0\0\xFF\xFF\xFF\0", 8);
    if (pixels == 0) return bmp;
    const size_t start = bmp.size();
    bmp.resize(start + pixels, '\0');
    for (uint32_t row = 0; row < picture.height; ++row) {
        char* target = &bmp[start + size_t{picture.height - 1 - row} * stride];
        const size_t from = size_t{row} * rowBytes;
        for (uint32_t i = 0; i < rowBytes; ++i) {
            const uint8_t stored = from + i < picture.size ? picture.bits[from + i] : 0;
            target[i] = static_cast<char>(~stored);
        }
    }
    return bmp;
}
