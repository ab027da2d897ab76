#include "export/byte_writer.h"

#include <cstring>

void startWriter(ByteWriter& writer, PlatformFile* file) {
    writer.file = file;
    writer.written = 0;
    writer.failed = false;
    writer.used = 0;
}

bool flushWriter(ByteWriter& writer) {
    if (!writer.failed && writer.used > 0 && !fileWrite(writer.file, writer.buffer, writer.used)) {
        writer.failed = true;
    }
    writer.used = 0;
    return !writer.failed;
}

void putBytes(ByteWriter& writer, const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    writer.written += length;
    while (length > 0) {
        if (writer.used == sizeof writer.buffer) flushWriter(writer);
        size_t room = sizeof writer.buffer - writer.used;
        size_t chunk = length < room ? length : room;
        std::memcpy(writer.buffer + writer.used, bytes, chunk);
        writer.used += static_cast<uint32_t>(chunk);
        bytes += chunk;
        length -= chunk;
    }
}
