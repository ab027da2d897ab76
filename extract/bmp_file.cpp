#include "extract/bmp_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "store/route.h"

namespace {

// BMP numbers are little-endian.
void putLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void monoBmpFile(const StoredPicture& picture, std::string& bmp) {
    const uint32_t rowBytes = static_cast<uint32_t>(monoRowBytes(picture.width));
    const uint32_t stride = (uint32_t{picture.width} + 31) / 32 * 4;
    const uint32_t pixels = rowBytes > 0 ? stride * picture.height : 0;
    const uint32_t offset = 14 + 40 + 8;
    bmp.clear();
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
    if (pixels == 0) return;
    const size_t start = bmp.size();
    bmp.resize(start + pixels, '\0');
    for (uint32_t row = 0; row < picture.height; ++row) {
        char* target = &bmp[start + size_t{picture.height - 1 - row} * stride];
        const size_t from = size_t{row} * rowBytes;
        // The bytes the picture has of this row, the rest white.
        const size_t have =
            from >= picture.size ? 0 : std::min<size_t>(rowBytes, picture.size - from);
        size_t i = 0;
        // Eight bytes at a time: most pictures are wide enough for it.
        for (; i + 8 <= have; i += 8) {
            uint64_t word;
            std::memcpy(&word, picture.bits + from + i, 8);
            word = ~word;
            std::memcpy(target + i, &word, 8);
        }
        for (; i < have; ++i) target[i] = static_cast<char>(~picture.bits[from + i]);
        for (size_t i = have; i < rowBytes; ++i) target[i] = static_cast<char>(0xFF);
    }
}
