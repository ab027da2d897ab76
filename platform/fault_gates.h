// The points at which the core asks whether to fail: every allocation, every fileWrite and every
// fileReplace; the random part of temporary file names, which a test may make foreseeable;
// the language server's check of a document, which a test may hold while an edit comes; and the
// moment before a file the user named is replaced, when a test may change it. The core keeps the
// counts; only the tests' fault switches (tests/seams/fault_switches.h) set a point to fail, a
// seed, a hold or a change, so in the program none ever does. The counts are atomic: an
// extraction writes its files from several threads at once.
#pragma once

#include <atomic>
#include <cstdint>

struct FaultGates {
    std::atomic<unsigned long> allocationsPassed;  // allocations that reached the gate
    std::atomic<unsigned long> failAllocation;     // the allocation number that fails, 0 = none
    std::atomic<unsigned long> writesPassed;       // fileWrite calls that reached the gate
    std::atomic<unsigned long> failWrite;          // the fileWrite number that fails, 0 = none
    std::atomic<unsigned long> replacesPassed;     // fileReplace calls that reached the gate
    std::atomic<unsigned long> failReplace;        // the fileReplace number that fails, 0 = none
    std::atomic<uint64_t> nameSeed;  // nonzero: temporary names' random parts count up from it
    // Called by the language server's checking thread with the version of the text it has taken
    // to check, before it checks it; null: none.
    std::atomic<void (*)(int64_t version)> checkTaken;
    // When set, called with the path of the file fileSaveUserFile is about to replace, once the
    // new content is beside it and before the file is compared with what was read.
    std::atomic<void (*)(const char* path)> beforeUserFileReplaced;
};

extern FaultGates faultGates;

// Counts a write; true when a test asked for this one to fail.
bool writeMadeToFail();
// Counts a replace; true when a test asked for this one to fail.
bool replaceMadeToFail();
