// The file layer's test switches, shared by both operating-system sides.
#pragma once

// Counts a write; true when a test asked for this one to fail.
bool writeMadeToFail();
// True (once) when a test asked for the next replace to fail.
bool replaceMadeToFail();
