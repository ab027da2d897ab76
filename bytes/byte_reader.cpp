/*
 * Two loops build numbers from bytes, and the rest puts a bounds check in front of them. The read
 * functions take an explicit offset and keep no state, while the take functions share a cursor
 * that only takeBytes advances or marks as spent.
 */
#include "bytes/byte_reader.h"

namespace {

// Goes from the last byte down, so 34 12 gives 0x12, then 0x1234. The caller has already checked
// the bounds.
uint32_t le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

uint32_t be(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// Takes `bytes` bytes as one number through `decode`, or 0 and a spent cursor.
uint32_t take(ByteCursor& c, int bytes, uint32_t (*decode)(const uint8_t*, int)) {
    const uint8_t* p = takeBytes(c, static_cast<size_t>(bytes));
    // A stored 0 looks the same as a failed read; only c.ok tells them apart.
    return p ? decode(p, bytes) : 0;
}

}  // namespace

bool readU8(const ByteReader& r, size_t offset, uint8_t* value) {
    // On failure *value keeps what it held.
    if (!canRead(r, offset, 1)) return false;
    *value = r.data[offset];
    return true;
}

bool readU16LE(const ByteReader& r, size_t offset, uint16_t* value) {
    if (!canRead(r, offset, 2)) return false;
    *value = static_cast<uint16_t>(le(r.data + offset, 2));
    return true;
}

bool readU32LE(const ByteReader& r, size_t offset, uint32_t* value) {
    if (!canRead(r, offset, 4)) return false;
    *value = le(r.data + offset, 4);
    return true;
}

bool readI32LE(const ByteReader& r, size_t offset, int32_t* value) {
    uint32_t raw;
    if (!readU32LE(r, offset, &raw)) return false;
    *value = static_cast<int32_t>(raw);
    return true;
}

bool readU16BE(const ByteReader& r, size_t offset, uint16_t* value) {
    if (!canRead(r, offset, 2)) return false;
    *value = static_cast<uint16_t>(be(r.data + offset, 2));
    return true;
}

bool readU32BE(const ByteReader& r, size_t offset, uint32_t* value) {
    if (!canRead(r, offset, 4)) return false;
    *value = be(r.data + offset, 4);
    return true;
}

const uint8_t* takeBytes(ByteCursor& c, size_t count) {
    // Testing ok first keeps a spent cursor spent: with 3 bytes left, a failed takeU32LE makes a
    // following takeU8 fail too, though its byte is there.
    if (!c.ok || !canRead(c.bytes, c.pos, count)) {
        c.ok = false;
        return nullptr;
    }
    const uint8_t* p = c.bytes.data + c.pos;
    c.pos += count;
    return p;
}

uint8_t takeU8(ByteCursor& c) {
    return static_cast<uint8_t>(take(c, 1, le));
}
uint16_t takeU16LE(ByteCursor& c) {
    return static_cast<uint16_t>(take(c, 2, le));
}
uint32_t takeU32LE(ByteCursor& c) {
    return take(c, 4, le);
}
int32_t takeI32LE(ByteCursor& c) {
    // FE FF FF FF comes out as -2.
    return static_cast<int32_t>(take(c, 4, le));
}
uint16_t takeU16BE(ByteCursor& c) {
    return static_cast<uint16_t>(take(c, 2, be));
}
uint32_t takeU32BE(ByteCursor& c) {
    return take(c, 4, be);
}
