#include "import/hour_line.h"

#include <cstring>

#include "cp932/characters.h"

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

void parseHourLine(const char* text, ParsedHour& parsed) {
    parsed.departureCount = 0;
    parsed.noteCount = 0;
    parsed.noteBytes = 0;
    const size_t n = strnlen(text, profileBufferSize - 1);
    size_t j = 0;
    while (j < n) {
        unsigned value = 0;
        bool seen = false;
        while (j < n && isDigit(text[j])) {
            value = (value * 10 + static_cast<unsigned>(text[j] - '0')) & 0xFF;
            seen = true;
            ++j;
        }
        size_t noteStart = j, noteLength = 0;
        if (j < n && text[j] == '(') {
            noteStart = ++j;
            const void* close = std::memchr(text + j, ')', n - j);
            j = close ? static_cast<size_t>(static_cast<const char*>(close) - text) : n;
            noteLength = j - noteStart;
        }
        // An hour holds 60 departures; any further ones on the line are dropped.
        if (seen && parsed.departureCount < departuresPerHour) {
            // A note is at most 255 bytes, cut at a character boundary, since the database
            // stores its length in one byte.
            size_t kept = noteLength <= noteMaxBytes
                              ? noteLength
                              : characterPrefix(text + noteStart, noteLength, noteMaxBytes);
            Departure& departure = parsed.departures[parsed.departureCount++];
            departure.minute = static_cast<uint8_t>(value);
            departure.noteLength = static_cast<uint8_t>(kept);
            std::memcpy(parsed.notes + parsed.noteBytes, text + noteStart, kept);
            parsed.noteBytes = static_cast<uint16_t>(parsed.noteBytes + kept);
            if (kept > 0) ++parsed.noteCount;
        }
        ++j;
    }
}
