// The file layer's test switches and its out-of-memory flag, shared by both operating-system
// sides.
#pragma once

// Counts a write; true when a test asked for this one to fail.
bool writeMadeToFail();
// True (once) when a test asked for the next replace to fail.
bool replaceMadeToFail();
// Records whether the last open failed for want of memory rather than for the file.
void noteOpenOutOfMemory(bool outOfMemory);
