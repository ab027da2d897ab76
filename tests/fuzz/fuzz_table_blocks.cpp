// A feed's table read in blocks on threads over any bytes: with blocks of the size the first byte
// picks (from one byte) and as many threads as the second (its bit 4: a block's plain lines split
// in place), it gives what reading it record by record gives: the same rows in order, or the
// same first error at the same place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_files.h"
#include "tests/table_readings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFolder folder("table_blocks");
    if (size < 2) return 0;
    const size_t blockBytes = 1 + data[0] % 32, threads = data[1] % 4;
    const bool lines = (data[1] & 4) != 0;
    FILE* f = std::fopen(folder.file("stop_times.txt").c_str(), "wb");
    if (!f) std::abort();
    const bool written = std::fwrite(data + 2, 1, size - 2, f) == size - 2;
    if (std::fclose(f) != 0 || !written) std::abort();
    FeedSource source;
    std::string error;
    if (!feedOpen(folder.folder, source, error)) std::abort();
    if (!sameReading(readInBlocks(source, threads, blockBytes, lines), readWhole(source)))
        std::abort();
    return 0;
}
