// The points at which the core asks whether to fail: every allocation, every fileWrite and every
// fileReplace. The core keeps the counts; only the tests' fault switches
// (tests/seams/fault_switches.h) set a point to fail, so in the program none ever does. The
// counts are atomic: an extraction writes its files from several threads at once.
#pragma once

#include <atomic>

struct FaultGates {
    std::atomic<unsigned long> allocationsPassed;  // allocations that reached the gate
    std::atomic<unsigned long> failAllocation;     // the allocation number that fails, 0 = none
    std::atomic<unsigned long> writesPassed;       // fileWrite calls that reached the gate
    std::atomic<unsigned long> failWrite;          // the fileWrite number that fails, 0 = none
    std::atomic<bool> failReplace;                 // the next fileReplace fails
};

extern FaultGates faultGates;

// Counts a write; true when a test asked for this one to fail.
bool writeMadeToFail();
// True (once) when a test asked for the next replace to fail.
bool replaceMadeToFail();
