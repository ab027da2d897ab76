// Switches that make the core fail where a test asks: an allocation, a write or a replace. They
// set the core's fault gates (platform/fault_gates.h), which the program itself never sets.
#pragma once

// The nth allocation from now fails (1 = the next one); 0 turns it off.
void failAllocationAt(unsigned long nth);
// Number of allocations that have passed the gate since the program started.
unsigned long allocationCount();
// The nth fileWrite from now fails (1 = the next one); 0 turns it off.
void failWriteAt(unsigned long nth);
// The next fileReplace fails (false = off).
void failNextReplace(bool fail);
