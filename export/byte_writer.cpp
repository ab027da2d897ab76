#include "export/byte_writer.h"

#include <cstring>

namespace {

void writeOut(ByteWriter& writer, uint32_t length) {
    if (!writer.failed && length > 0 && !fileWrite(writer.file, writer.buffer, length)) {
        writer.failed = true;
    }
}

}  // namespace

void startWriter(ByteWriter& writer, PlatformFile* file) {
    writer.file = file;
    writer.written = 0;
    writer.failed = false;
    writer.used = 0;
}

bool flushWriter(ByteWriter& writer) {
    writeOut(writer, writer.used);
    writer.used = 0;
    return !writer.failed;
}

// A chunk that is exactly full stays for the next put, as putU8 and putBytes leave it: the file
// is written in the same chunks whichever way its bytes came.
void writeWholeChunks(ByteWriter& writer) {
    while (writer.used > writerChunkBytes) {
        writeOut(writer, writerChunkBytes);
        writer.used -= writerChunkBytes;
        std::memmove(writer.buffer, writer.buffer + writerChunkBytes, writer.used);
    }
}

void putBytes(ByteWriter& writer, const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    writer.written += length;
    while (length > 0) {
        if (writer.used == writerChunkBytes) flushWriter(writer);
        size_t room = writerChunkBytes - writer.used;
        size_t chunk = length < room ? length : room;
        std::memcpy(writer.buffer + writer.used, bytes, chunk);
        writer.used += static_cast<uint32_t>(chunk);
        bytes += chunk;
        length -= chunk;
    }
}
