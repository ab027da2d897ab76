#include <windows.h>

#include "platform/platform.h"

void* zeroAlloc(size_t bytes) {
    if (!allocationPermitted()) return nullptr;
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes == 0 ? 1 : bytes);
}

void zeroFree(void* block) {
    if (block) GlobalFree(block);
}
