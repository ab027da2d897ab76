// The test suites' writer of zip files: stored and deflated entries (zlib's raw deflate), data
// descriptors, zip64 fields and end records, and the damage a test asks for. Header-only, so the
// native and the Windows suites take it alike.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct ZippedFile {
    std::string name;
    std::string data;  // the entry's bytes, compressed by `method` 8, stored by any other
    uint16_t method = 8;
    bool descriptor = false;  // bit 3: CRC and sizes after the data, zeros in the local header
    bool zip64 = false;       // sizes and offset in zip64 extra fields (local and central)
    uint16_t flags = 0;       // further general-purpose bits
    // What the entry declares instead of the true values; `payload` is stored as its data
    // instead of `data` compressed (a bomb made in pieces, data cut short, garbage).
    std::optional<uint32_t> crc{};
    std::optional<uint64_t> size{};
    std::optional<std::string> payload{};
};

inline void putZipLE(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Raw deflate (no zlib header), as zip entries hold it.
inline std::string rawDeflate(const std::string& data) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

inline uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The zip file of `files`, in order. With any zip64 entry the zip64 end record and its locator
// are written too, and the end record's fields say "see zip64".
inline std::string makeZip(const std::vector<ZippedFile>& files) {
    std::string zip, central;
    bool anyZip64 = false;
    for (const ZippedFile& f : files) {
        const std::string stored = f.payload       ? *f.payload
                                   : f.method == 8 ? rawDeflate(f.data)
                                                   : f.data;
        const uint32_t crc = f.crc ? *f.crc : crcOf(f.data);
        const uint64_t size = f.size ? *f.size : f.data.size();
        const uint64_t offset = zip.size();
        const uint16_t flags = static_cast<uint16_t>(f.flags | (f.descriptor ? 0x0008 : 0));
        const uint16_t version = f.zip64 ? 45 : 20;
        anyZip64 = anyZip64 || f.zip64;

        std::string localExtra;
        if (f.zip64) {
            putZipLE(localExtra, 0x0001, 2);
            putZipLE(localExtra, 16, 2);
            putZipLE(localExtra, f.descriptor ? 0 : size, 8);
            putZipLE(localExtra, f.descriptor ? 0 : stored.size(), 8);
        }
        putZipLE(zip, 0x04034b50, 4);
        putZipLE(zip, version, 2);
        putZipLE(zip, flags, 2);
        putZipLE(zip, f.method, 2);
        putZipLE(zip, 0x6000, 2);  // 12:00
        putZipLE(zip, 0x5A95, 2);  // 2025-04-21
        putZipLE(zip, f.descriptor ? 0 : crc, 4);
        putZipLE(zip, f.descriptor ? 0 : f.zip64 ? 0xFFFFFFFF : stored.size(), 4);
        putZipLE(zip, f.descriptor ? 0 : f.zip64 ? 0xFFFFFFFF : size, 4);
        putZipLE(zip, f.name.size(), 2);
        putZipLE(zip, localExtra.size(), 2);
        zip += f.name + localExtra + stored;
        if (f.descriptor) {
            putZipLE(zip, 0x08074b50, 4);
            putZipLE(zip, crc, 4);
            putZipLE(zip, stored.size(), f.zip64 ? 8 : 4);
            putZipLE(zip, size, f.zip64 ? 8 : 4);
        }

        std::string centralExtra;
        if (f.zip64) {
            putZipLE(centralExtra, 0x0001, 2);
            putZipLE(centralExtra, 24, 2);
            putZipLE(centralExtra, size, 8);
            putZipLE(centralExtra, stored.size(), 8);
            putZipLE(centralExtra, offset, 8);
        }
        putZipLE(central, 0x02014b50, 4);
        putZipLE(central, 0x0300 | version, 2);  // made on Unix
        putZipLE(central, version, 2);
        putZipLE(central, flags, 2);
        putZipLE(central, f.method, 2);
        putZipLE(central, 0x6000, 2);
        putZipLE(central, 0x5A95, 2);
        putZipLE(central, crc, 4);
        putZipLE(central, f.zip64 ? 0xFFFFFFFF : stored.size(), 4);
        putZipLE(central, f.zip64 ? 0xFFFFFFFF : size, 4);
        putZipLE(central, f.name.size(), 2);
        putZipLE(central, centralExtra.size(), 2);
        putZipLE(central, 0, 2);  // comment
        putZipLE(central, 0, 2);  // disk
        putZipLE(central, 0, 2);  // internal attributes
        putZipLE(central, 0100644u << 16, 4);
        putZipLE(central, f.zip64 ? 0xFFFFFFFF : offset, 4);
        central += f.name + centralExtra;
    }
    const uint64_t centralAt = zip.size();
    zip += central;
    if (anyZip64) {
        const uint64_t recordAt = zip.size();
        putZipLE(zip, 0x06064b50, 4);
        putZipLE(zip, 44, 8);  // the record's size after this field
        putZipLE(zip, 0x032D, 2);
        putZipLE(zip, 45, 2);
        putZipLE(zip, 0, 4);
        putZipLE(zip, 0, 4);
        putZipLE(zip, files.size(), 8);
        putZipLE(zip, files.size(), 8);
        putZipLE(zip, central.size(), 8);
        putZipLE(zip, centralAt, 8);
        putZipLE(zip, 0x07064b50, 4);
        putZipLE(zip, 0, 4);
        putZipLE(zip, recordAt, 8);
        putZipLE(zip, 1, 4);
    }
    putZipLE(zip, 0x06054b50, 4);
    putZipLE(zip, 0, 2);
    putZipLE(zip, 0, 2);
    putZipLE(zip, anyZip64 ? 0xFFFF : files.size(), 2);
    putZipLE(zip, anyZip64 ? 0xFFFF : files.size(), 2);
    putZipLE(zip, anyZip64 ? 0xFFFFFFFF : central.size(), 4);
    putZipLE(zip, anyZip64 ? 0xFFFFFFFF : centralAt, 4);
    putZipLE(zip, 0, 2);  // comment
    return zip;
}
