#include "import/bmp.h"

#include <cstring>

#include "bytes/byte_reader.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t fileHeaderBytes = 14;
constexpr uint32_t coreHeaderBytes = 12;  // OS/2 1.x: 16-bit sides, 3-byte palette entries
// The information headers Windows and OS/2 define: OS/2 2.x may end its header after any field
// from 16 to 64 bytes (which takes in the Windows sizes 40, 52 and 56), and the Windows V4 and
// V5 headers are 108 and 124 bytes.
bool knownHeaderSize(uint32_t bytes) {
    return bytes == coreHeaderBytes || (bytes >= 16 && bytes <= 64) || bytes == 108 || bytes == 124;
}
constexpr uint32_t compressionEnd = 20;  // headers this long or longer say how rows are coded
constexpr uint32_t coloursUsedEnd = 36;  // ... and this long, how many palette entries count

// Bit 0 black (the usual black-then-white palette, and the rule without a palette): invert.
constexpr PixelTransform invertBits{0xFF, 0xFF}, copyBits{0xFF, 0x00}, allBlack{0x00, 0xFF},
    allWhite{0x00, 0x00};

bool isBlack(const uint8_t* entry) {
    uint32_t b = entry[0], g = entry[1], red = entry[2];
    return 299 * red + 587 * g + 114 * b < 128000;
}

// The palette entries that are there decide the colours, as ImageMagick reads them: as many as
// the header counts (two when it says 0, or more than a one-bit picture has), no more than fit
// before the pixel data and the file's end. With one entry, both bit values take its colour, as
// an index past the palette does there.
PixelTransform transformFor(const ByteReader& head, uint32_t paletteOffset, uint32_t entryBytes,
                            uint32_t coloursUsed, uint32_t pixelOffset) {
    uint32_t entries = coloursUsed == 1 ? 1 : 2;
    const uint32_t room =
        pixelOffset > paletteOffset ? (pixelOffset - paletteOffset) / entryBytes : 0;
    const size_t inFile = head.size > paletteOffset ? (head.size - paletteOffset) / entryBytes : 0;
    if (room < entries) entries = room;
    if (inFile < entries) entries = static_cast<uint32_t>(inFile);
    if (entries == 0) return invertBits;
    ByteCursor c = cursorAt(head, paletteOffset);
    const uint8_t* palette = takeBytes(c, size_t{entries} * entryBytes);
    bool black0 = isBlack(palette);
    if (entries == 1) return black0 ? allBlack : allWhite;
    bool black1 = isBlack(palette + entryBytes);
    if (black0 == black1) return black0 ? allBlack : allWhite;
    return black0 ? invertBits : copyBits;
}

}  // namespace

PictureResult readBmpLayout(const uint8_t* data, size_t size, BmpLayout* layout) {
    const ByteReader head{data, size};
    ByteCursor c = cursorAt(head, 0);
    const uint8_t* magic = takeBytes(c, 2);
    if (!magic || magic[0] != 'B' || magic[1] != 'M') return PictureResult::badFormat;
    takeU32LE(c);  // file size: the rows and the file's end decide
    takeU32LE(c);  // reserved
    const uint32_t pixelOffset = takeU32LE(c);
    const uint32_t headerBytes = takeU32LE(c);
    if (!c.ok || !knownHeaderSize(headerBytes)) return PictureResult::badFormat;

    int64_t width, height;
    uint16_t bitCount;
    uint32_t compression = 0, coloursUsed = 0;
    if (headerBytes == coreHeaderBytes) {
        width = takeU16LE(c);
        height = takeU16LE(c);
        takeU16LE(c);  // planes
        bitCount = takeU16LE(c);
    } else {
        width = takeI32LE(c);
        height = takeI32LE(c);
        takeU16LE(c);  // planes
        bitCount = takeU16LE(c);
    }
    if (!c.ok) return PictureResult::badFormat;
    if (bitCount != 1) return PictureResult::notMonochrome;
    if (headerBytes >= compressionEnd) compression = takeU32LE(c);
    if (headerBytes >= coloursUsedEnd) {
        takeBytes(c, 12);  // image size and resolution
        coloursUsed = takeU32LE(c);
    }
    // Compressed rows (run lengths, OS/2 Huffman codes, JPEG, PNG) are not pixels.
    if (!c.ok || compression != 0 || width < 0) return PictureResult::badFormat;

    const bool topDown = height < 0;
    if (topDown) height = -height;
    const int64_t rowBytes = static_cast<int64_t>(monoRowBytes(static_cast<uint64_t>(width)));
    const int64_t stride = 4 * ((width + 31) / 32);
    const int64_t pictureBytes = rowBytes * height;
    // The picture record's fields are 16 bits.
    if (width > 0xFFFF || height > 0xFFFF || pictureBytes > 0xFFFF) return PictureResult::tooLarge;

    layout->pixelOffset = pixelOffset;
    layout->pixelBytes =
        pictureBytes > 0 ? static_cast<uint32_t>((height - 1) * stride + rowBytes) : 0;
    layout->width = static_cast<uint16_t>(width);
    layout->height = static_cast<uint16_t>(height);
    layout->topDown = topDown;
    layout->sourceStride = static_cast<uint32_t>(stride);
    const uint32_t entryBytes = headerBytes == coreHeaderBytes ? 3 : 4;
    layout->transform =
        transformFor(head, fileHeaderBytes + headerBytes, entryBytes, coloursUsed, pixelOffset);
    return PictureResult::ok;
}

PictureResult decodeMonoPixels(const BmpLayout& layout, const uint8_t* pixels, size_t size,
                               MonoImage** out) {
    *out = nullptr;
    if (size < layout.pixelBytes) return PictureResult::badFormat;
    const size_t rowBytes = static_cast<size_t>(monoRowBytes(layout.width));
    const size_t height = layout.height;
    const size_t pictureBytes = rowBytes * height;
    MonoImage* image = static_cast<MonoImage*>(zeroAlloc(sizeof(MonoImage) + pictureBytes));
    if (!image) return PictureResult::outOfMemory;
    image->size = static_cast<uint16_t>(pictureBytes);
    image->width = layout.width;
    image->height = layout.height;

    const PixelTransform t = layout.transform;
    // Eight bytes at a time: every byte of a row takes the same mask and flip. A row of eight
    // bytes or more ends with a word that overlaps the one before it, which is written again
    // with the same bytes, so no row needs a loop over its last bytes.
    const uint64_t keep8 = t.keep * uint64_t{0x0101010101010101};
    const uint64_t flip8 = t.flip * uint64_t{0x0101010101010101};
    uint8_t* target = monoPixels(image);
    for (size_t row = 0; row < height && pictureBytes > 0; ++row, target += rowBytes) {
        size_t sourceRow = layout.topDown ? row : height - 1 - row;
        const uint8_t* source = pixels + sourceRow * layout.sourceStride;
        if (rowBytes < 8) {
            for (size_t i = 0; i < rowBytes; ++i) {
                target[i] = static_cast<uint8_t>((source[i] & t.keep) ^ t.flip);
            }
            continue;
        }
        for (size_t i = 0;; i += 8) {
            if (i + 8 > rowBytes) i = rowBytes - 8;
            uint64_t word;
            std::memcpy(&word, source + i, 8);
            word = (word & keep8) ^ flip8;
            std::memcpy(target + i, &word, 8);
            if (i + 8 == rowBytes) break;
        }
    }
    *out = image;
    return PictureResult::ok;
}

PictureResult decodeMonoBmp(const uint8_t* data, size_t size, MonoImage** out) {
    *out = nullptr;
    BmpLayout layout;
    PictureResult result = readBmpLayout(data, size, &layout);
    if (result != PictureResult::ok) return result;
    if (layout.pixelBytes == 0) return decodeMonoPixels(layout, nullptr, 0, out);
    if (layout.pixelOffset > size) return PictureResult::badFormat;
    return decodeMonoPixels(layout, data + layout.pixelOffset, size - layout.pixelOffset, out);
}
