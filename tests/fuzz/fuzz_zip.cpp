// The feed's zip reader: any bytes open as a zip or give one line of error; every entry read
// comes in chunks of at most 64 KiB, never past its declared size or the limit, and an entry read
// to its end has exactly its declared size and CRC-32. Nothing is left allocated.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "gtfs/zip_archive.h"
#include "platform/memory.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

constexpr uint64_t limit = uint64_t{256} << 10;
constexpr size_t entriesRead = 16;

void checkError(const std::string& error) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFolder folder("zip");
    const std::string path = folder.file("feed.zip");
    writeFuzzFile(path, data, size);
    const unsigned long blocks = liveBlockCount();
    {
        std::string error;
        auto zip = zipOpen(path, error);
        if (!zip) {
            checkError(error);
        } else {
            const std::vector<ZipEntry>& entries = zipEntries(*zip);
            for (size_t i = 0; i < entries.size() && i < entriesRead; ++i) {
                const ZipEntry& entry = entries[i];
                zipNameIsSafe(entry.name);
                uint64_t total = 0;
                uLong crc = crc32(0, Z_NULL, 0);
                const bool read = zipRead(
                    *zip, entry, limit,
                    [&](const char* chunk, size_t n) {
                        if (n == 0 || n > zipChunkBytes) std::abort();
                        total += n;
                        if (total > limit || total > entry.size) std::abort();
                        crc =
                            crc32(crc, reinterpret_cast<const Bytef*>(chunk), static_cast<uInt>(n));
                        return true;
                    },
                    error);
                if (read && (total != entry.size || crc != entry.crc)) std::abort();
                if (!read) checkError(error);
            }
        }
    }
    if (liveBlockCount() != blocks) std::abort();
    return 0;
}
