// Switches that make the core fail where a test asks: an allocation, a write or a replace; and
// one that holds the language server's check. They set the core's fault gates
// (platform/fault_gates.h), which the program itself never sets.
#pragma once

#include <cstdint>

// The nth allocation from now fails (1 = the next one); 0 turns it off.
void failAllocationAt(unsigned long nth);
// Number of allocations that have passed the gate since the program started.
unsigned long allocationCount();
// The nth fileWrite from now fails (1 = the next one); 0 turns it off.
void failWriteAt(unsigned long nth);
// The nth fileReplace from now fails (1 = the next one); 0 turns it off.
void failReplaceAt(unsigned long nth);
// The next fileReplace fails (false = off).
void failNextReplace(bool fail);
// Temporary names' random parts count up from `seed` (nonzero), so that a test knows the names
// that will be tried (temporaryPath in platform/files.h); 0 gives random names again.
void foreseeTemporaryNames(uint64_t seed);
// The language server's checking thread calls `taken` with the version of each text it is
// about to check, and checks it once `taken` returns; null turns it off.
void holdLspChecks(void (*taken)(int64_t version));
// `hook` is called with the path of the file fileSaveUserFile is about to replace, after the new
// content is written beside it and before the file is compared with what was read (null: none).
void beforeUserFileReplaced(void (*hook)(const char* path));
