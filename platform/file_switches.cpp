#include "platform/file_switches.h"

#include "platform/platform.h"

namespace {
unsigned long writesPassed = 0;
unsigned long failWriteNumber = 0;  // the fileWrite that fails, 0 = none
bool replaceFails = false;
bool openOutOfMemory = false;
}  // namespace

bool writeMadeToFail() {
    ++writesPassed;
    if (failWriteNumber == 0 || writesPassed != failWriteNumber) return false;
    failWriteNumber = 0;
    return true;
}

bool replaceMadeToFail() {
    bool fail = replaceFails;
    replaceFails = false;
    return fail;
}

void noteOpenOutOfMemory(bool outOfMemory) {
    openOutOfMemory = outOfMemory;
}

void failWriteAt(unsigned long nth) {
    failWriteNumber = nth == 0 ? 0 : writesPassed + nth;
}

void failNextReplace(bool fail) {
    replaceFails = fail;
}

bool fileOpenRanOutOfMemory() {
    return openOutOfMemory;
}
