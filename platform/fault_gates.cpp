#include "platform/fault_gates.h"

#include "platform/memory.h"

FaultGates faultGates = {0, 0, 0, 0, false};

bool allocationPermitted() {
    ++faultGates.allocationsPassed;
    if (faultGates.failAllocation == 0 ||
        faultGates.allocationsPassed != faultGates.failAllocation) {
        return true;
    }
    faultGates.failAllocation = 0;
    return false;
}

bool writeMadeToFail() {
    ++faultGates.writesPassed;
    if (faultGates.failWrite == 0 || faultGates.writesPassed != faultGates.failWrite) return false;
    faultGates.failWrite = 0;
    return true;
}

bool replaceMadeToFail() {
    bool fail = faultGates.failReplace;
    faultGates.failReplace = false;
    return fail;
}
