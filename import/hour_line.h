#pragma once

#include <cstddef>
#include <cstdint>

#include "profile/profile.h"
#include "store/route.h"

// One hour line as parsed, in scratch space: its departures and their notes back to back. The
// notes lie inside the line, which is at most profileBufferSize - 1 bytes, so they always fit.
struct ParsedHour {
    uint8_t departureCount;
    uint8_t noteCount;
    uint16_t noteBytes;
    Departure departures[departuresPerHour];
    char notes[profileBufferSize];
};

// Parses the departures written in `text` (minutes, each optionally followed by a note in
// parentheses) into `parsed`, replacing what it held. Keeps the first 60 departures of a line
// and reads at most profileBufferSize - 1 bytes of it.
void parseHourLine(const char* text, ParsedHour& parsed);
