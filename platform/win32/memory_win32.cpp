#include <windows.h>

#include "platform/platform.h"

namespace {
unsigned long liveBlocks = 0;

// The process heap with the low-fragmentation front end, which keeps blocks of like sizes
// together. Without it the store's small blocks, made between the pictures' passing buffers,
// split the holes those leave into pieces that later allocations walk past one by one: under
// Wine, filling the store with 100 typical lines took 11 s instead of 7 s, its last lines
// twice as long as its first, and committed 69 MiB instead of 50 MiB.
HANDLE storeHeap() {
    static HANDLE heap = [] {
        HANDLE process = GetProcessHeap();
        ULONG lowFragmentation = 2;
        HeapSetInformation(process, HeapCompatibilityInformation, &lowFragmentation,
                           sizeof lowFragmentation);
        return process;
    }();
    return heap;
}
}  // namespace

void* zeroAlloc(size_t bytes) {
    if (!allocationPermitted()) return nullptr;
    void* block = HeapAlloc(storeHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
    if (block) ++liveBlocks;
    return block;
}

void zeroFree(void* block) {
    if (block) {
        --liveBlocks;
        HeapFree(storeHeap(), 0, block);
    }
}

unsigned long liveBlockCount() {
    return liveBlocks;
}
