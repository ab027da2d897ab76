// Bounds-checked reading of numbers from a block of bytes: a read past the end yields false and
// leaves the value untouched, never reads outside the block.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes fixed-width integers at offsets the caller gives, from a block it borrows and does not
// free. The multi-byte readers check the whole span with has, then build the value by shifts, so
// neither the host's byte order nor the offset's alignment matters. No position is kept, so reads
// may come in any order.
struct ByteReader {
    const uint8_t* data;
    size_t size;
};

inline bool has(const ByteReader& r, size_t offset, size_t count) {
    // Subtracting after the first test cannot wrap, whereas offset + count could. With size 10,
    // offset 8 allows count 2 but not 3.
    return offset <= r.size && count <= r.size - offset;
}

inline bool readU16LE(const ByteReader& r, size_t offset, uint16_t* value) {
    if (!has(r, offset, 2)) return false;
    *value = static_cast<uint16_t>(r.data[offset] | r.data[offset + 1] << 8);
    return true;
}

// Bytes are widened to unsigned first: a top byte of 0x80 or more would not fit a signed int after
// << 24.
inline bool readU32LE(const ByteReader& r, size_t offset, uint32_t* value) {
    if (!has(r, offset, 4)) return false;
    *value = static_cast<uint32_t>(r.data[offset]) |
             static_cast<uint32_t>(r.data[offset + 1]) << 8 |
             static_cast<uint32_t>(r.data[offset + 2]) << 16 |
             static_cast<uint32_t>(r.data[offset + 3]) << 24;
    return true;
}

inline bool readI32LE(const ByteReader& r, size_t offset, int32_t* value) {
    // FF FF FF FF becomes -1.
    uint32_t raw;
    if (!readU32LE(r, offset, &raw)) return false;
    *value = static_cast<int32_t>(raw);
    return true;
}

inline bool readU8At(const ByteReader& r, size_t offset, uint8_t* value) {
    if (!has(r, offset, 1)) return false;
    *value = r.data[offset];
    return true;
}

// Bytes 01 02 give 258 here, 513 in readU16LE.
inline bool readU16BE(const ByteReader& r, size_t offset, uint16_t* value) {
    if (!has(r, offset, 2)) return false;
    *value = static_cast<uint16_t>(r.data[offset] << 8 | r.data[offset + 1]);
    return true;
}

inline bool readU32BE(const ByteReader& r, size_t offset, uint32_t* value) {
    if (!has(r, offset, 4)) return false;
    *value = static_cast<uint32_t>(r.data[offset]) << 24 |
             static_cast<uint32_t>(r.data[offset + 1]) << 16 |
             static_cast<uint32_t>(r.data[offset + 2]) << 8 |
             static_cast<uint32_t>(r.data[offset + 3]);
    return true;
}
