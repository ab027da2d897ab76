#include "platform/fault_gates.h"

#include "platform/memory.h"

FaultGates faultGates = {0, 0, 0, 0, 0, 0, 0, nullptr, nullptr};

// Each call takes its own number, so that one call, and only one, meets the number that fails.
bool allocationPermitted() {
    const unsigned long passed = ++faultGates.allocationsPassed;
    const unsigned long fail = faultGates.failAllocation;
    if (fail == 0 || passed != fail) return true;
    faultGates.failAllocation = 0;
    return false;
}

bool writeMadeToFail() {
    const unsigned long passed = ++faultGates.writesPassed;
    const unsigned long fail = faultGates.failWrite;
    if (fail == 0 || passed != fail) return false;
    faultGates.failWrite = 0;
    return true;
}

bool replaceMadeToFail() {
    const unsigned long passed = ++faultGates.replacesPassed;
    const unsigned long fail = faultGates.failReplace;
    if (fail == 0 || passed != fail) return false;
    faultGates.failReplace = 0;
    return true;
}
