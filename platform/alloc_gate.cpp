#include "platform/memory.h"

namespace {
unsigned long passed = 0;  // allocations that reached the gate
unsigned long failAt = 0;  // the allocation number that fails, 0 = none
}  // namespace

bool allocationPermitted() {
    ++passed;
    if (failAt != 0 && passed == failAt) {
        failAt = 0;
        return false;
    }
    return true;
}

void failAllocationAt(unsigned long nth) {
    failAt = nth == 0 ? 0 : passed + nth;
}

unsigned long allocationCount() {
    return passed;
}
