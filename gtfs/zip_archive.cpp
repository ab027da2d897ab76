#include "gtfs/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "bytes/byte_reader.h"
#include "log/file_problems.h"
#include "log/language.h"
#include "platform/files.h"
#include "platform/memory.h"

struct ZipArchive {
    PlatformFile* file;
    uint64_t fileSize;
    std::vector<ZipEntry> entries;
};

namespace {

constexpr uint32_t endSignature = 0x06054b50;
constexpr uint32_t zip64EndSignature = 0x06064b50;
constexpr uint32_t zip64LocatorSignature = 0x07064b50;
constexpr uint32_t centralSignature = 0x02014b50;
constexpr uint32_t localSignature = 0x04034b50;
constexpr size_t endBytes = 22;
constexpr size_t locatorBytes = 20;
constexpr size_t zip64EndBytes = 56;
constexpr size_t centralBytes = 46;
constexpr size_t localBytes = 30;
constexpr size_t maxCommentBytes = 0xFFFF;
constexpr uint16_t zip64ExtraId = 0x0001;
constexpr uint16_t encryptedFlag = 0x0001;

// A block from zeroAlloc, released when it goes out of scope.
struct Block {
    uint8_t* bytes = nullptr;
    explicit Block(size_t size) : bytes(static_cast<uint8_t*>(zeroAlloc(size))) {}
    ~Block() { zeroFree(bytes); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

void closeArchive(ZipArchive* zip) {
    if (!zip) return;
    fileClose(zip->file);
    zip->~ZipArchive();
    zeroFree(zip);
}

using ArchivePointer = std::unique_ptr<ZipArchive, void (*)(ZipArchive*)>;

// Reads exactly `count` bytes from `offset`; false with `error` on a read error, or when the file
// ends first (it changed since it was opened).
bool readExactly(PlatformFile* file, uint64_t offset, uint8_t* into, size_t count,
                 std::string& error) {
    while (count > 0) {
        const uint32_t step = static_cast<uint32_t>(std::min<size_t>(count, size_t{1} << 30));
        uint32_t got = 0;
        if (!fileReadAt(file, offset, into, step, &got)) {
            error = withReason(tr("cannot be read"), fileLastError());
            return false;
        }
        if (got != step) {
            error = "ends before its size said (it changed while it was read)";
            return false;
        }
        offset += step;
        into += step;
        count -= step;
    }
    return true;
}

uint64_t takeU64LE(ByteCursor& c) {
    const uint64_t low = takeU32LE(c);
    return low | uint64_t{takeU32LE(c)} << 32;
}

// Where the central directory lies, as the end records say.
struct Directory {
    uint64_t entries, size, offset;
    uint64_t end;  // where the end records start: the directory must end before it
};

// Finds the end of central directory record in the file's last bytes (it may be followed by a
// comment of up to 64 KiB) and, when a zip64 locator precedes it, the zip64 end record.
bool findDirectory(ZipArchive& zip, Directory& dir, std::string& error) {
    if (zip.fileSize < endBytes) {
        error = "not a zip file";
        return false;
    }
    const size_t tailSize =
        static_cast<size_t>(std::min<uint64_t>(zip.fileSize, endBytes + maxCommentBytes));
    const uint64_t tailStart = zip.fileSize - tailSize;
    Block tail(tailSize);
    if (!tail.bytes) {
        error = tr("memory ran out");
        return false;
    }
    if (!readExactly(zip.file, tailStart, tail.bytes, tailSize, error)) return false;
    const ByteReader tailReader{tail.bytes, tailSize};
    // The last record whose comment ends the file, scanning back from the end: a comment may
    // hold the signature itself, but never with a length that reaches exactly the end.
    size_t at = tailSize - endBytes + 1;
    bool found = false;
    while (at-- > 0) {
        uint32_t signature = 0;
        uint16_t commentBytes = 0;
        if (readU32LE(tailReader, at, &signature) && signature == endSignature &&
            readU16LE(tailReader, at + 20, &commentBytes) &&
            at + endBytes + commentBytes == tailSize) {
            found = true;
            break;
        }
    }
    if (!found) {
        error = "not a zip file";
        return false;
    }
    ByteCursor end = cursorAt(tailReader, at + 4);
    const uint16_t disk = takeU16LE(end), directoryDisk = takeU16LE(end);
    const uint16_t entriesHere = takeU16LE(end), entries = takeU16LE(end);
    dir.size = takeU32LE(end);
    dir.offset = takeU32LE(end);
    dir.entries = entries;
    dir.end = tailStart + at;
    assert(end.ok);
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries) {
        error = "spans several disks, which is not read";
        return false;
    }

    // A zip64 locator sits right before the end record.
    uint32_t signature = 0;
    if (at < locatorBytes || !readU32LE(tailReader, at - locatorBytes, &signature) ||
        signature != zip64LocatorSignature) {
        return true;
    }
    ByteCursor locator = cursorAt(tailReader, at - locatorBytes + 4);
    const uint32_t zip64Disk = takeU32LE(locator);
    const uint64_t zip64At = takeU64LE(locator);
    const uint32_t disks = takeU32LE(locator);
    assert(locator.ok);
    if (zip64Disk != 0 || disks > 1) {
        error = "spans several disks, which is not read";
        return false;
    }
    const uint64_t locatorAt = dir.end - locatorBytes;
    if (zip64At > locatorAt || locatorAt - zip64At < zip64EndBytes) {
        error = "zip64 end record is truncated";
        return false;
    }
    uint8_t record[zip64EndBytes];
    if (!readExactly(zip.file, zip64At, record, sizeof record, error)) return false;
    ByteCursor c = cursorAt(ByteReader{record, sizeof record}, 0);
    const uint32_t zip64Signature = takeU32LE(c);
    takeU64LE(c);  // the record's size
    takeU16LE(c);  // version made by
    takeU16LE(c);  // version needed
    const uint32_t zip64ThisDisk = takeU32LE(c), zip64DirectoryDisk = takeU32LE(c);
    const uint64_t zip64EntriesHere = takeU64LE(c);
    dir.entries = takeU64LE(c);
    dir.size = takeU64LE(c);
    dir.offset = takeU64LE(c);
    dir.end = zip64At;
    assert(c.ok);
    if (zip64Signature != zip64EndSignature) {
        error = "zip64 end record is damaged";
        return false;
    }
    if (zip64ThisDisk != 0 || zip64DirectoryDisk != 0 || zip64EntriesHere != dir.entries) {
        error = "spans several disks, which is not read";
        return false;
    }
    return true;
}

// Replaces the 32-bit fields that say "see the zip64 field" with the values of the entry's zip64
// extra field, which holds exactly those, in this order.
bool applyZip64Extra(const uint8_t* extra, size_t size, ZipEntry& entry, uint16_t& disk) {
    const ByteReader reader{extra, size};
    ByteCursor c = cursorAt(reader, 0);
    while (c.ok && c.pos + 4 <= size) {
        const uint16_t id = takeU16LE(c), blockSize = takeU16LE(c);
        const uint8_t* block = takeBytes(c, blockSize);
        if (!block) return false;
        if (id != zip64ExtraId) continue;
        ByteCursor field = cursorAt(ByteReader{block, blockSize}, 0);
        if (entry.size == 0xFFFFFFFF) entry.size = takeU64LE(field);
        if (entry.compressedSize == 0xFFFFFFFF) entry.compressedSize = takeU64LE(field);
        if (entry.headerOffset == 0xFFFFFFFF) entry.headerOffset = takeU64LE(field);
        if (disk == 0xFFFF) disk = static_cast<uint16_t>(takeU32LE(field) != 0);
        return field.ok;
    }
    return true;
}

// Lists the directory's entries from its bytes.
bool readEntries(const uint8_t* bytes, const Directory& dir, std::vector<ZipEntry>& entries,
                 std::string& error) {
    const ByteReader reader{bytes, static_cast<size_t>(dir.size)};
    ByteCursor c = cursorAt(reader, 0);
    entries.reserve(static_cast<size_t>(dir.entries));
    for (uint64_t i = 0; i < dir.entries; ++i) {
        const uint32_t signature = takeU32LE(c);
        takeU16LE(c);  // version made by
        takeU16LE(c);  // version needed
        ZipEntry entry;
        entry.flags = takeU16LE(c);
        entry.method = takeU16LE(c);
        takeU32LE(c);  // time and date
        entry.crc = takeU32LE(c);
        entry.compressedSize = takeU32LE(c);
        entry.size = takeU32LE(c);
        const uint16_t nameBytes = takeU16LE(c), extraBytes = takeU16LE(c);
        const uint16_t commentBytes = takeU16LE(c);
        uint16_t disk = takeU16LE(c);
        takeU16LE(c);  // internal attributes
        takeU32LE(c);  // external attributes
        entry.headerOffset = takeU32LE(c);
        const uint8_t* name = takeBytes(c, nameBytes);
        const uint8_t* extra = takeBytes(c, extraBytes);
        takeBytes(c, commentBytes);
        if (!c.ok) {
            error = "central directory is truncated";
            return false;
        }
        if (signature != centralSignature || !applyZip64Extra(extra, extraBytes, entry, disk)) {
            error = "central directory is damaged";
            return false;
        }
        if (disk != 0) {
            error = "spans several disks, which is not read";
            return false;
        }
        if (nameBytes > 0) entry.name.assign(reinterpret_cast<const char*>(name), nameBytes);
        entries.push_back(std::move(entry));
    }
    return true;
}

bool openArchive(ZipArchive& zip, const std::string& path, std::string& error) {
    bool outOfMemory = false;
    zip.file = fileOpenRead(path.c_str(), &outOfMemory);
    if (!zip.file) {
        // (The reason is not told: the platform's open leaves no error code of its own here.)
        error = outOfMemory ? tr("memory ran out") : tr("cannot be opened");
        return false;
    }
    if (!fileSize(zip.file, &zip.fileSize)) {
        error = withReason(tr("cannot be read"), fileLastError());
        return false;
    }
    Directory dir;
    if (!findDirectory(zip, dir, error)) return false;
    // Bounded before anything is allocated: every entry takes at least its fixed part.
    if (dir.entries > zipEntryCap) {
        error = "has more than " + std::to_string(zipEntryCap) + " entries, the most that is read";
        return false;
    }
    if (dir.size > zipDirectoryCap) {
        error = "central directory is larger than " + std::to_string(zipDirectoryCap >> 20) +
                " MiB, the most that is read";
        return false;
    }
    if (dir.offset > dir.end || dir.size > dir.end - dir.offset ||
        dir.entries > dir.size / centralBytes) {
        error = "central directory is truncated";
        return false;
    }
    Block bytes(static_cast<size_t>(dir.size));
    if (!bytes.bytes) {
        error = tr("memory ran out");
        return false;
    }
    if (!readExactly(zip.file, dir.offset, bytes.bytes, static_cast<size_t>(dir.size), error))
        return false;
    return readEntries(bytes.bytes, dir, zip.entries, error);
}

void* zlibAlloc(void*, uInt items, uInt size) {
    if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
    return zeroAlloc(size_t{items} * size);
}

void zlibFree(void*, void* block) {
    zeroFree(block);
}

// An inflate stream over the gate's memory, ended when it goes out of scope.
struct Inflater {
    z_stream stream;
    bool started = false;
    Inflater() {
        std::memset(&stream, 0, sizeof stream);
        stream.zalloc = zlibAlloc;
        stream.zfree = zlibFree;
        started = inflateInit2(&stream, -15) == Z_OK;  // raw deflate: the zip has no zlib header
    }
    ~Inflater() {
        if (started) inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

// The entry's bytes as they come out, counted and summed; each chunk handed on to the sink.
struct Output {
    const std::function<bool(const char*, size_t)>& sink;
    uint64_t cap;    // the declared size or the limit, whichever is smaller
    bool overLimit;  // the cap is the limit
    uint64_t total = 0;
    uLong crc = crc32(0, Z_NULL, 0);
};

// False when the chunk takes the entry past its cap (`error` says which) or the sink stops
// (`error` left empty).
bool deliver(Output& out, const uint8_t* data, size_t size, std::string& error) {
    if (size > out.cap - out.total) {
        error = out.overLimit ? "entry is larger than " + std::to_string(out.cap) +
                                    " bytes, the most that is read"
                              : "entry is larger than its declared size";
        return false;
    }
    assert(size <= zipChunkBytes);
    out.total += size;
    out.crc = crc32(out.crc, data, static_cast<uInt>(size));
    return size == 0 || out.sink(reinterpret_cast<const char*>(data), size);
}

bool copyStored(ZipArchive& zip, uint64_t at, uint64_t length, Output& out, std::string& error) {
    Block buffer(zipChunkBytes);
    if (!buffer.bytes) {
        error = tr("memory ran out");
        return false;
    }
    while (length > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(length, zipChunkBytes));
        if (!readExactly(zip.file, at, buffer.bytes, step, error)) return false;
        if (!deliver(out, buffer.bytes, step, error)) return false;
        at += step;
        length -= step;
    }
    return true;
}

bool inflateData(ZipArchive& zip, uint64_t at, uint64_t length, Output& out, std::string& error) {
    Block input(zipChunkBytes), output(zipChunkBytes);
    Inflater inflater;
    if (!input.bytes || !output.bytes || !inflater.started) {
        error = tr("memory ran out");
        return false;
    }
    z_stream& z = inflater.stream;
    for (;;) {
        if (z.avail_in == 0 && length > 0) {
            const size_t step = static_cast<size_t>(std::min<uint64_t>(length, zipChunkBytes));
            if (!readExactly(zip.file, at, input.bytes, step, error)) return false;
            z.next_in = input.bytes;
            z.avail_in = static_cast<uInt>(step);
            at += step;
            length -= step;
        }
        z.next_out = output.bytes;
        z.avail_out = static_cast<uInt>(zipChunkBytes);
        const int result = inflate(&z, Z_NO_FLUSH);
        const size_t produced = zipChunkBytes - z.avail_out;
        if (result == Z_MEM_ERROR) {
            error = tr("memory ran out");
            return false;
        }
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            error = "entry's compressed data is damaged";
            return false;
        }
        if (!deliver(out, output.bytes, produced, error)) return false;
        if (result == Z_STREAM_END) return true;
        // No progress with all the compressed bytes given: the stream stops short of its end.
        if (result == Z_BUF_ERROR || (produced == 0 && z.avail_in == 0 && length == 0)) {
            error = "entry is truncated";
            return false;
        }
    }
}

bool readEntry(ZipArchive& zip, const ZipEntry& entry, uint64_t limit,
               const std::function<bool(const char*, size_t)>& sink, std::string& error) {
    if (entry.flags & encryptedFlag) {
        error = "entry is encrypted, which is not read";
        return false;
    }
    if (entry.method != 0 && entry.method != 8) {
        error =
            "entry uses compression method " + std::to_string(entry.method) + ", which is not read";
        return false;
    }
    if (entry.size > limit) {
        error = "entry is larger than " + std::to_string(limit) + " bytes, the most that is read";
        return false;
    }
    // The data follows the local header's name and extra field, whose lengths may differ from
    // the central directory's; its sizes and CRC are the central directory's (with a data
    // descriptor, the local header has none).
    if (entry.headerOffset > zip.fileSize || zip.fileSize - entry.headerOffset < localBytes) {
        error = "entry is truncated";
        return false;
    }
    uint8_t header[localBytes];
    if (!readExactly(zip.file, entry.headerOffset, header, sizeof header, error)) return false;
    ByteCursor c = cursorAt(ByteReader{header, sizeof header}, 0);
    const uint32_t signature = takeU32LE(c);
    takeBytes(c, 22);  // versions, flags, method, time, CRC and sizes
    const uint16_t nameBytes = takeU16LE(c), extraBytes = takeU16LE(c);
    assert(c.ok);
    if (signature != localSignature) {
        error = "entry's local header is damaged";
        return false;
    }
    const uint64_t dataAt = entry.headerOffset + localBytes + nameBytes + extraBytes;
    if (dataAt > zip.fileSize || entry.compressedSize > zip.fileSize - dataAt) {
        error = "entry is truncated";
        return false;
    }
    if (entry.method == 0 && entry.compressedSize != entry.size) {
        error = "entry's sizes do not match";
        return false;
    }
    Output out{sink, std::min(entry.size, limit), limit < entry.size};
    const bool read = entry.method == 0
                          ? copyStored(zip, dataAt, entry.compressedSize, out, error)
                          : inflateData(zip, dataAt, entry.compressedSize, out, error);
    if (!read) return false;  // with `error` empty when the sink stopped the stream
    if (out.total != entry.size) {
        error = "entry's size does not match";
        return false;
    }
    if (out.crc != entry.crc) {
        error = "entry's CRC-32 does not match";
        return false;
    }
    return true;
}

}  // namespace

ArchivePointer zipOpen(const std::string& path, std::string& error) {
    error.clear();
    void* block = zeroAlloc(sizeof(ZipArchive));
    if (!block) {
        error = tr("memory ran out");
        return ArchivePointer(nullptr, closeArchive);
    }
    ArchivePointer zip(new (block) ZipArchive{nullptr, 0, {}}, closeArchive);
    try {
        if (!openArchive(*zip, path, error)) zip.reset();
    } catch (const std::bad_alloc&) {
        error = tr("memory ran out");
        zip.reset();
    }
    return zip;
}

const std::vector<ZipEntry>& zipEntries(const ZipArchive& zip) {
    return zip.entries;
}

bool zipRead(ZipArchive& zip, const ZipEntry& entry, uint64_t limit,
             const std::function<bool(const char* data, size_t size)>& sink, std::string& error) {
    error.clear();
    try {
        return readEntry(zip, entry, limit, sink, error);
    } catch (const std::bad_alloc&) {
        error = tr("memory ran out");
        return false;
    }
}

bool zipNameIsSafe(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    const bool letter = name.size() >= 2 &&
                        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (letter && name[1] == ':') return false;
    size_t partStart = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        const bool end = i == name.size();
        const unsigned char byte = end ? 0 : static_cast<unsigned char>(name[i]);
        if (!end && (byte < 0x20 || byte == 0x7F)) return false;
        if (end || byte == '/' || byte == '\\') {
            if (name.compare(partStart, i - partStart, "..") == 0) return false;
            partStart = i + 1;
        }
    }
    return true;
}
