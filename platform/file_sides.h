// What each operating system's side gives the portable part of the file layer (files.cpp).
#pragma once

#include "platform/files.h"

// Opens `path` for fileReadWhole: a regular file (`*stream` false; fileSize tells its size) or,
// when `source` takes them, a stream read to its end (`*stream` true). Null with `problem` set.
PlatformFile* openWhole(const char* path, WholeFileSource source, bool* stream,
                        ReadProblem& problem);
// Sets what fileLastError answers on this thread.
void setFileLastError(unsigned long code);
// A random number from the system's random source, which no other program can foretell.
uint64_t systemRandom();
// The next random part of a temporary name: from the system's random source, or counting up
// from the seed a test set (faultGates.nameSeed).
uint64_t temporaryRandom();
