// A zip file read as a feed comes in: its central directory listed, each entry streamed out in
// bounded chunks, stored or deflated, with its size and CRC-32 checked. Nothing of an entry is
// ever held whole, and nothing in the file (counts, sizes, names) is trusted before it is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name;  // as stored (UTF-8 or code page 437 bytes, unchanged)
    uint64_t compressedSize, size;
    uint32_t crc;
    uint16_t method;        // 0 stored, 8 deflated; others are refused when read
    uint64_t headerOffset;  // of its local header
    uint16_t flags;         // the entry's general-purpose bits (bit 0: encrypted, refused)
};

struct ZipArchive;  // opaque: an open zip file

// The most central directory read (its bytes) and the most entries listed: far above any feed.
constexpr uint64_t zipDirectoryCap = uint64_t{16} << 20;
constexpr uint64_t zipEntryCap = 65536;
// The largest chunk zipRead hands its sink.
constexpr size_t zipChunkBytes = size_t{64} << 10;

// Opens the zip at `path` (the system's bytes for a path, as fileOpenRead takes it) and reads its
// central directory (bounded: entries and names limited before anything is allocated for them).
// nullptr and `error` (UTF-8, one line, naming what is wrong: "not a zip file", "truncated", ...)
// when it cannot.
std::unique_ptr<ZipArchive, void (*)(ZipArchive*)> zipOpen(const std::string& path,
                                                           std::string& error);
// The entries in the order of the central directory.
const std::vector<ZipEntry>& zipEntries(const ZipArchive& zip);

// Streams entry's uncompressed bytes to `sink` in chunks of at most 64 KiB, never holding the
// whole entry; stops when sink returns false. Refuses (false, `error`) an entry whose data is
// truncated, whose inflated bytes pass its declared size or `limit` (the zip-bomb guard), whose
// CRC-32 or size does not match, or whose method is not 0 or 8. The CRC-32 is known only at the
// end: on false the caller discards what the sink was given. A sink that stops the stream gives
// false with `error` empty.
bool zipRead(ZipArchive& zip, const ZipEntry& entry, uint64_t limit,
             const std::function<bool(const char* data, size_t size)>& sink, std::string& error);

// True when `name` may stand for a file inside a feed's folder: not empty, no ".." part, no
// leading "/" or "\", no drive ("C:"), no control characters. Entry names are never used as paths
// here; this is for the caller that would.
bool zipNameIsSafe(const std::string& name);
