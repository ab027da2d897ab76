// Big-endian output to a file through one buffer: every number of the database goes through here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

struct ByteWriter {
    PlatformFile* file;
    uint64_t written;  // bytes accepted so far, flushed or not
    bool failed;       // a write to the file failed; later output is dropped
    uint32_t used;
    uint8_t buffer[64 * 1024];
};

void startWriter(ByteWriter& writer, PlatformFile* file);
void putBytes(ByteWriter& writer, const void* data, size_t length);
// Writes out what is buffered; false when this or any earlier write failed.
bool flushWriter(ByteWriter& writer);

// Numbers are most of what a database holds: they go straight into the buffer while it has room.
inline void putU8(ByteWriter& writer, uint8_t value) {
    if (writer.used == sizeof writer.buffer) flushWriter(writer);
    writer.buffer[writer.used++] = value;
    ++writer.written;
}

inline void putU16(ByteWriter& writer, uint16_t value) {
    putU8(writer, static_cast<uint8_t>(value >> 8));
    putU8(writer, static_cast<uint8_t>(value));
}

inline void putU32(ByteWriter& writer, uint32_t value) {
    putU16(writer, static_cast<uint16_t>(value >> 16));
    putU16(writer, static_cast<uint16_t>(value));
}
