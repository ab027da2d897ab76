// The hour-line parser over any value a route file can hold (at most 258 bytes, no zero byte
// inside): at most 60 departures, every note zero-terminated and short enough for its length
// byte, and nothing read past the line.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "import/hour_line.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t length = 0;
    while (length < size && length < profileBufferSize - 1 && data[length] != 0) ++length;
    char* line = new char[length + 1];  // exactly the line, so a read past its end is caught
    std::memcpy(line, data, length);
    line[length] = '\0';
    HourSlot* slot = static_cast<HourSlot*>(zeroAlloc(sizeof(HourSlot)));
    if (!slot) std::abort();
    parseHourLine(line, *slot);
    if (slot->entryCount > entriesPerHour) std::abort();
    for (uint8_t e = 0; e < slot->entryCount; ++e) {
        const TimeEntry& entry = slot->entries[e];
        size_t note = strnlen(entry.note, sizeof entry.note);
        if (note > 255 || (note > 0) != (entry.hasNote != 0)) std::abort();
    }
    zeroFree(slot);
    delete[] line;
    return 0;
}
