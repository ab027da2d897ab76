#include "import/bmp.h"

#include "import/byte_reader.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t coreHeaderBytes = 12;  // the OS/2 header: 16-bit sides, 3-byte palette entries

struct BmpLayout {
    uint32_t pixelOffset;
    int64_t width, height;  // height negative: rows stored top first
    uint16_t bitCount;
    size_t paletteOffset, paletteEntryBytes;
};

bool readLayout(const ByteReader& r, BmpLayout* layout) {
    uint32_t headerBytes;
    if (!readU32LE(r, 14, &headerBytes) || !readU32LE(r, 10, &layout->pixelOffset)) return false;
    layout->paletteOffset = 14 + static_cast<size_t>(headerBytes);
    if (headerBytes == coreHeaderBytes) {
        uint16_t width, height;
        if (!has(r, 0, 26)) return false;
        readU16LE(r, 18, &width);
        readU16LE(r, 20, &height);
        readU16LE(r, 24, &layout->bitCount);
        layout->width = width;
        layout->height = height;
        layout->paletteEntryBytes = 3;
        return true;
    }
    int32_t width, height;
    if (!has(r, 0, 30)) return false;
    readI32LE(r, 18, &width);
    readI32LE(r, 22, &height);
    readU16LE(r, 28, &layout->bitCount);
    layout->width = width;
    layout->height = height;
    layout->paletteEntryBytes = 4;
    return true;
}

bool isBlack(const ByteReader& r, size_t entry) {
    uint32_t b = r.data[entry], g = r.data[entry + 1], red = r.data[entry + 2];
    return 299 * red + 587 * g + 114 * b < 128000;
}

// How source bytes become "set = black" bytes: target = (source & keep) ^ flip. By default (and
// with the usual black-then-white palette) bit 0 is black, so bytes are inverted.
struct Transform {
    uint8_t keep, flip;
};
constexpr Transform invertBits{0xFF, 0xFF}, copyBits{0xFF, 0x00}, allBlack{0x00, 0xFF},
    allWhite{0x00, 0x00};

Transform transformFor(const ByteReader& r, const BmpLayout& layout) {
    size_t paletteBytes = 2 * layout.paletteEntryBytes;
    if (layout.paletteOffset + paletteBytes > layout.pixelOffset ||
        !has(r, layout.paletteOffset, paletteBytes)) {
        return invertBits;
    }
    bool black0 = isBlack(r, layout.paletteOffset);
    bool black1 = isBlack(r, layout.paletteOffset + layout.paletteEntryBytes);
    if (black0 == black1) return black0 ? allBlack : allWhite;
    return black0 ? invertBits : copyBits;
}

}  // namespace

PictureResult decodeMonoBmp(const uint8_t* data, size_t size, MonoImage** out) {
    *out = nullptr;
    ByteReader r{data, size};
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return PictureResult::badFormat;
    BmpLayout layout;
    if (!readLayout(r, &layout)) return PictureResult::badFormat;
    if (layout.bitCount != 1) return PictureResult::notMonochrome;
    if (layout.width < 0) return PictureResult::badFormat;

    const bool topDown = layout.height < 0;
    const int64_t width = layout.width;
    const int64_t height = topDown ? -layout.height : layout.height;
    const int64_t rowBytes = 2 * ((width + 15) / 16);
    const int64_t sourceStride = 4 * ((width + 31) / 32);
    const int64_t pictureBytes = rowBytes * height;
    // The picture record's fields are 16 bits.
    if (width > 0xFFFF || height > 0xFFFF || pictureBytes > 0xFFFF) return PictureResult::tooLarge;
    if (pictureBytes > 0) {
        int64_t lastRowEnd = int64_t{layout.pixelOffset} + (height - 1) * sourceStride + rowBytes;
        if (lastRowEnd > static_cast<int64_t>(size)) return PictureResult::badFormat;
    }

    MonoImage* image = static_cast<MonoImage*>(zeroAlloc(sizeof(MonoImage) + pictureBytes));
    if (!image) return PictureResult::outOfMemory;
    image->size = static_cast<uint16_t>(pictureBytes);
    image->width = static_cast<uint16_t>(width);
    image->height = static_cast<uint16_t>(height);

    const Transform transform = transformFor(r, layout);
    uint8_t* pixels = monoPixels(image);
    for (int64_t row = 0; row < height && rowBytes > 0; ++row) {
        int64_t sourceRow = topDown ? row : height - 1 - row;
        const uint8_t* source = data + layout.pixelOffset + sourceRow * sourceStride;
        uint8_t* target = pixels + row * rowBytes;
        for (int64_t i = 0; i < rowBytes; ++i) {
            target[i] = static_cast<uint8_t>((source[i] & transform.keep) ^ transform.flip);
        }
    }
    *out = image;
    return PictureResult::ok;
}
