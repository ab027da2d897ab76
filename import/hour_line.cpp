#include "import/hour_line.h"

#include <cstring>

#include "cp932/characters.h"

void parseHourLine(const char* text, ParsedHour& parsed) {
    parsed.departureCount = 0;
    parsed.noteCount = 0;
    parsed.noteBytes = 0;
    const char* p = text;
    const char* const end = text + strnlen(text, profileBufferSize - 1);
    char* notes = parsed.notes;
    while (p < end) {
        // The minute is kept to its low eight bits, which the sum taken to 32 bits still holds.
        const char* const digits = p;
        uint32_t value = static_cast<uint32_t>(*p - '0');  // p < end here
        if (value <= 9) {
            for (uint32_t digit; ++p < end && (digit = static_cast<uint32_t>(*p - '0')) <= 9;) {
                value = value * 10 + digit;
            }
        }
        const bool seen = p != digits;
        const char* noteStart = p;
        size_t noteLength = 0;
        if (p < end && *p == '(') {
            noteStart = ++p;
            const void* close = std::memchr(p, ')', static_cast<size_t>(end - p));
            p = close ? static_cast<const char*>(close) : end;
            noteLength = static_cast<size_t>(p - noteStart);
        }
        // An hour holds 60 departures; any further ones on the line are dropped.
        if (seen && parsed.departureCount < departuresPerHour) {
            Departure& departure = parsed.departures[parsed.departureCount++];
            departure.minute = static_cast<uint8_t>(value);
            departure.noteLength = 0;
            if (noteLength > 0) {
                // A note is at most 255 bytes, cut at a character boundary, since the database
                // stores its length in one byte.
                size_t kept = noteLength <= noteMaxBytes
                                  ? noteLength
                                  : characterPrefix(noteStart, noteLength, noteMaxBytes);
                departure.noteLength = static_cast<uint8_t>(kept);
                std::memcpy(notes, noteStart, kept);
                notes += kept;
                ++parsed.noteCount;
            }
        }
        if (p < end) ++p;  // the byte after a minute or a note separates it from the next
    }
    parsed.noteBytes = static_cast<uint16_t>(notes - parsed.notes);
}
