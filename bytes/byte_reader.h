// Bounds-checked reading of numbers from a block of bytes, little- or big-endian: a read past the
// end yields false (or, through a cursor, 0 and a cursor that is no longer ok), and nothing is
// ever read outside the block.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteReader {
    const uint8_t* data;
    size_t size;
};

// True when the `count` bytes from `offset` on all lie within the block.
inline bool canRead(const ByteReader& r, size_t offset, size_t count) {
    return offset <= r.size && count <= r.size - offset;
}

bool readU8(const ByteReader& r, size_t offset, uint8_t* value);
bool readU16LE(const ByteReader& r, size_t offset, uint16_t* value);
bool readU32LE(const ByteReader& r, size_t offset, uint32_t* value);
bool readI32LE(const ByteReader& r, size_t offset, int32_t* value);
bool readU16BE(const ByteReader& r, size_t offset, uint16_t* value);
bool readU32BE(const ByteReader& r, size_t offset, uint32_t* value);

// Reads fields one after another. The first field that does not fit clears `ok`; from then on
// every field reads as 0 (and bytes as null), so a run of reads is checked once at its end.
struct ByteCursor {
    ByteReader bytes;
    size_t pos;
    bool ok;
};

inline ByteCursor cursorAt(const ByteReader& r, size_t pos) {
    return ByteCursor{r, pos, pos <= r.size};
}

uint8_t takeU8(ByteCursor& c);
uint16_t takeU16LE(ByteCursor& c);
uint32_t takeU32LE(ByteCursor& c);
int32_t takeI32LE(ByteCursor& c);
uint16_t takeU16BE(ByteCursor& c);
uint32_t takeU32BE(ByteCursor& c);
// The next `count` bytes, or null when they are not all there.
const uint8_t* takeBytes(ByteCursor& c, size_t count);
