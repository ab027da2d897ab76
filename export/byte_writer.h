// Big-endian output to a file through one buffer: every number of the database goes through here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

// Bytes each write to the file takes, the last one excepted.
constexpr uint32_t writerChunkBytes = 64 * 1024;
// The most bytes roomFor hands out at once: more than a timetable's longest hour (65,792 bytes).
constexpr uint32_t writerRoomBytes = 72 * 1024;

struct ByteWriter {
    PlatformFile* file;
    uint64_t written;  // bytes accepted so far, flushed or not
    bool failed;       // a write to the file failed; later output is dropped
    uint32_t used;     // at most writerChunkBytes between calls
    uint8_t buffer[writerChunkBytes + writerRoomBytes];
};

void startWriter(ByteWriter& writer, PlatformFile* file);
void putBytes(ByteWriter& writer, const void* data, size_t length);
// Writes out what is buffered; false when this or any earlier write failed.
bool flushWriter(ByteWriter& writer);
// Writes out the buffer's first chunks, keeping what follows them: for acceptBytes.
void writeWholeChunks(ByteWriter& writer);

// Room for up to writerRoomBytes bytes at the end of the buffer, where many small fields are
// formed directly and then taken with acceptBytes(writer, how many were formed); nothing else is
// put in between.
inline uint8_t* roomFor(ByteWriter& writer) {
    return writer.buffer + writer.used;
}

inline void acceptBytes(ByteWriter& writer, size_t length) {
    writer.used += static_cast<uint32_t>(length);
    writer.written += length;
    if (writer.used > writerChunkBytes) writeWholeChunks(writer);
}

// Numbers are most of what a database holds: they go straight into the buffer while it has room.
inline void putU8(ByteWriter& writer, uint8_t value) {
    if (writer.used == writerChunkBytes) flushWriter(writer);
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
