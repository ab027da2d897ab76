// The picture reader: any bytes give a picture of exactly its rows, or a refusal, and nothing is
// read outside the file's bytes. Every picture it gives is compared with a plain reading of the
// same rows, one bit at a time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "import/bmp.h"
#include "platform/memory.h"

namespace {

uint32_t u32At(const uint8_t* data, size_t at) {
    return data[at] | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 |
           uint32_t{data[at + 3]} << 24;
}

// Whether a picture of bit value v is black, for v = 0 and 1. For the commonest file (the 40-byte
// header, a palette of two entries before the rows) it is read from the palette as written: an
// entry is black when its luminance is below 128. Otherwise it is the reader's own decision, each
// bit value one colour.
void colours(const uint8_t* data, size_t size, const BmpLayout& layout, bool black[2]) {
    const uint8_t keep = layout.transform.keep, flip = layout.transform.flip;
    if ((keep != 0x00 && keep != 0xFF) || (flip != 0x00 && flip != 0xFF)) std::abort();
    black[0] = ((0x00 & keep) ^ flip) != 0;
    black[1] = ((0xFF & keep) ^ flip) != 0;
    constexpr size_t paletteAt = 14 + 40;
    if (size < paletteAt + 8 || u32At(data, 14) != 40 || u32At(data, 46) == 1 ||
        layout.pixelOffset < paletteAt + 8) {
        return;
    }
    for (int v = 0; v < 2; ++v) {
        const uint8_t* entry = data + paletteAt + 4 * v;  // blue, green, red, unused
        const uint32_t luminance1000 = 114u * entry[0] + 587u * entry[1] + 299u * entry[2];
        black[v] = luminance1000 < 128u * 1000u;
    }
}

// The picture's bytes as its file gives them, pixel by pixel: row r of the picture from the
// stored row r (top-down) or height - 1 - r (bottom-up), stored rows 32-bit aligned; each row's
// bits up to its whole 16-bit words, the padding past the width taken from the file too.
std::vector<uint8_t> plainReading(const uint8_t* data, size_t size, const BmpLayout& layout) {
    const size_t width = layout.width, height = layout.height;
    const size_t rowBytes = monoRowBytes(width);
    const size_t stride = (width + 31) / 32 * 4;
    bool black[2];
    colours(data, size, layout, black);
    std::vector<uint8_t> out(rowBytes * height, 0);
    if (out.empty()) return out;
    const uint8_t* rows = data + layout.pixelOffset;
    for (size_t r = 0; r < height; ++r) {
        const size_t stored = layout.topDown ? r : height - 1 - r;
        for (size_t x = 0; x < rowBytes * 8; ++x) {
            const int bit = (rows[stored * stride + x / 8] >> (7 - x % 8)) & 1;
            if (black[bit]) out[r * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MonoImage* image = reinterpret_cast<MonoImage*>(1);
    PictureResult result = decodeMonoBmp(data, size, &image);
    if (result != PictureResult::ok) {
        if (image != nullptr) std::abort();
        return 0;
    }
    if (!image) std::abort();
    if (image->size != monoRowBytes(image->width) * image->height) std::abort();
    BmpLayout layout;
    if (readBmpLayout(data, size, &layout) != PictureResult::ok) std::abort();
    if (layout.width != image->width || layout.height != image->height) std::abort();
    const std::vector<uint8_t> expected = plainReading(data, size, layout);
    const uint8_t* pixels = monoPixels(image);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (pixels[i] != expected[i]) {
            std::fprintf(stderr, "picture byte %zu is %02x, read bit by bit %02x\n", i, pixels[i],
                         expected[i]);
            std::abort();
        }
    }
    zeroFree(image);
    return 0;
}
