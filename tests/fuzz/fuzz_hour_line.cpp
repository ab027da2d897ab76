// The hour-line parser over any value a route file can hold (at most 258 bytes, no zero byte
// inside), and over longer input, of which it reads no more than 258 bytes: at most 60
// departures, notes short enough for their length byte and lying back to back within the
// scratch space, counts that agree with the departures, and nothing read past the line.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "import/hour_line.h"
#include "platform/memory.h"
#include "profile/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t length = 0;
    while (length < size && data[length] != 0) ++length;
    char* line = new char[length + 1];  // exactly the line, so a read past its end is caught
    std::memcpy(line, data, length);
    line[length] = '\0';
    ParsedHour* parsed = static_cast<ParsedHour*>(zeroAlloc(sizeof(ParsedHour)));
    if (!parsed) std::abort();
    parseHourLine(line, *parsed);
    if (parsed->departureCount > departuresPerHour) std::abort();
    size_t notes = 0, noted = 0;
    for (uint8_t e = 0; e < parsed->departureCount; ++e) {
        const Departure& d = parsed->departures[e];
        if (d.noteLength > noteMaxBytes) std::abort();
        // Every note is bytes of the line, none of them a zero.
        if (std::memchr(parsed->notes + notes, 0, d.noteLength)) std::abort();
        notes += d.noteLength;
        noted += d.noteLength > 0;
    }
    if (notes != parsed->noteBytes || noted != parsed->noteCount) std::abort();
    if (notes > length || notes > profileBufferSize - 1) std::abort();
    zeroFree(parsed);
    delete[] line;
    return 0;
}
