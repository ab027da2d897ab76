/*
 * Turns a test's "nth from now" into an absolute count in the shared faultGates by adding what has
 * already passed.
 */
#include "tests/seams/fault_switches.h"

#include "platform/fault_gates.h"

void failAllocationAt(unsigned long nth) {
    // With 7 passed, nth 1 stores 8; 0 skips the sum, which would store 7.
    faultGates.failAllocation = nth == 0 ? 0 : faultGates.allocationsPassed + nth;
}

unsigned long allocationCount() {
    return faultGates.allocationsPassed;
}

void failWriteAt(unsigned long nth) {
    faultGates.failWrite = nth == 0 ? 0 : faultGates.writesPassed + nth;
}

void failReplaceAt(unsigned long nth) {
    faultGates.failReplace = nth == 0 ? 0 : faultGates.replacesPassed + nth;
}

void failNextReplace(bool fail) {
    // Both switches set one field, so false also cancels an earlier failReplaceAt.
    failReplaceAt(fail ? 1 : 0);
}

void foreseeTemporaryNames(uint64_t seed) {
    faultGates.nameSeed = seed;
}

void holdLspChecks(void (*taken)(int64_t version)) {
    faultGates.checkTaken = taken;
}

void beforeUserFileReplaced(void (*hook)(const char* path)) {
    faultGates.beforeUserFileReplaced = hook;
}
