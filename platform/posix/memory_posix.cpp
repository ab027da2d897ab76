#include <atomic>
#include <cstdlib>

#include "platform/memory.h"

namespace {
// Counted from every thread that allocates (an extraction writes from several).
std::atomic<unsigned long> liveBlocks{0};
}  // namespace

void* zeroAlloc(size_t bytes) {
    if (!allocationPermitted()) return nullptr;
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block) ++liveBlocks;
    return block;
}

void zeroFree(void* block) {
    if (block) --liveBlocks;
    std::free(block);
}

unsigned long liveBlockCount() {
    return liveBlocks;
}
