#pragma once

#include "store/route.h"

// Appends one entry per departure written in `text` (minutes, each optionally followed by a note
// in parentheses) to `slot` and sets its entry count. Keeps the first 60 departures of a line.
void parseHourLine(const char* text, HourSlot& slot);
