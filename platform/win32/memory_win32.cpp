#include <windows.h>

#include "platform/platform.h"

namespace {
unsigned long liveBlocks = 0;
}

void* zeroAlloc(size_t bytes) {
    if (!allocationPermitted()) return nullptr;
    void* block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes == 0 ? 1 : bytes);
    if (block) ++liveBlocks;
    return block;
}

void zeroFree(void* block) {
    if (block) {
        --liveBlocks;
        GlobalFree(block);
    }
}

unsigned long liveBlockCount() {
    return liveBlocks;
}
