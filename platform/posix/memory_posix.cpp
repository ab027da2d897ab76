#include <cstdlib>

#include "platform/platform.h"

void* zeroAlloc(size_t bytes) {
    if (!allocationPermitted()) return nullptr;
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void zeroFree(void* block) { std::free(block); }
