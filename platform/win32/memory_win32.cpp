#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace {
// Counted from every thread that allocates (an extraction writes from several).
std::atomic<unsigned long> liveBlocks{0};

// Blocks live in two private heaps by size: small ones (the store's records, names, texts and
// timetables) in one, pictures and a route file's passing buffers in the other. In one heap,
// and under Wine (whose heap has no low-fragmentation front end), a small block takes the hole
// a picture's passing buffer left and splits it; the pieces, too small for the next picture,
// pile up in the free list that every later picture walks. Filling the store with 100 lines of
// 255 stations then slowed from under a second a line to several. Each block starts with a
// header naming its heap.
constexpr size_t smallBlockBytes = 1024;
constexpr size_t headerBytes = alignof(std::max_align_t);

struct Heaps {
    HANDLE small, large;
};

const Heaps& heaps() {
    static const Heaps created = [] {
        Heaps h{HeapCreate(0, 0, 0), HeapCreate(0, 0, 0)};
        if (!h.small) h.small = GetProcessHeap();
        if (!h.large) h.large = GetProcessHeap();
        return h;
    }();
    return created;
}
}  // namespace

void* zeroAlloc(size_t bytes) {
    if (!allocationPermitted()) return nullptr;
    if (bytes > SIZE_MAX - headerBytes) return nullptr;
    const bool small = bytes < smallBlockBytes;
    HANDLE heap = small ? heaps().small : heaps().large;
    unsigned char* block = static_cast<unsigned char*>(
        HeapAlloc(heap, HEAP_ZERO_MEMORY, headerBytes + (bytes ? bytes : 1)));
    if (!block) return nullptr;
    block[0] = small ? 1 : 0;
    ++liveBlocks;
    return block + headerBytes;
}

void zeroFree(void* block) {
    if (!block) return;
    unsigned char* start = static_cast<unsigned char*>(block) - headerBytes;
    --liveBlocks;
    HeapFree(start[0] ? heaps().small : heaps().large, 0, start);
}

unsigned long liveBlockCount() {
    return liveBlocks;
}
