#include "import/hour_line.h"

#include <cstring>

#include "platform/platform.h"

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

void parseHourLine(const char* text, HourSlot& slot) {
    size_t n = std::strlen(text);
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
            while (j < n && text[j] != ')') ++j;
            noteLength = j - noteStart;
        }
        // A slot holds 60 departures; any further ones on the line are dropped.
        if (seen && slot.entryCount < entriesPerHour) {
            TimeEntry& entry = slot.entries[slot.entryCount++];
            entry.minute = static_cast<uint8_t>(value);
            // A note is at most 255 bytes, cut at a character boundary, since the database
            // stores its length in one byte.
            size_t kept = characterPrefix(text + noteStart, noteLength, 255);
            entry.hasNote = kept > 0 ? 1 : 0;
            std::memcpy(entry.note, text + noteStart, kept);
            entry.note[kept] = '\0';
        }
        ++j;
    }
}
