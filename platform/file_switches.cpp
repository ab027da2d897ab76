/*
 * Makes one chosen write or the next replace report failure, each request being used up once it
 * fires.
 */
#include "platform/file_switches.h"

#include "platform/files.h"

namespace {
unsigned long writesPassed = 0;
unsigned long failWriteNumber = 0;  // the fileWrite that fails, 0 = none
bool replaceFails = false;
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

void failWriteAt(unsigned long nth) {
    // Counted from the writes already made: after 5 of them, `nth` 2 stores 7, so the second write
    // from now fails.
    failWriteNumber = nth == 0 ? 0 : writesPassed + nth;
}

void failNextReplace(bool fail) {
    replaceFails = fail;
}
