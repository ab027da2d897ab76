/*
 * Cuts a text into numbered byte ranges in one pass, then finds an offset's line by binary search
 * and its column by stepping through that line's characters.
 */
#include "check/text_places.h"

#include <algorithm>

#include "cp932/characters.h"

TextPlaces textPlaces(const char* text, size_t size, char lineBreak) {
    TextPlaces places;
    size_t start = 0;
    uint32_t number = 1;
    for (size_t pos = 0; pos < size; ++pos) {
        if (text[pos] != lineBreak) continue;
        // A CR before the LF is no character of the line.
        const size_t end =
            pos > start && lineBreak == '\n' && text[pos - 1] == '\r' ? pos - 1 : pos;
        places.lines.push_back({number++, start, end});
        start = pos + 1;
    }
    // The rest after the last break is a line even when empty, so `lines` is never empty: "a\n"
    // gives two.
    places.lines.push_back({number, start, size});
    return places;
}

LinePlace TextPlaces::at(const char* text, size_t offset) const {
    // This finds the first line starting after the offset; with starts 0, 4 and 9, offset 4
    // belongs to the second line.
    auto after = std::upper_bound(lines.begin(), lines.end(), offset,
                                  [](size_t o, const TextLine& line) { return o < line.start; });
    const TextLine& line = after == lines.begin() ? lines.front() : *(after - 1);
    uint32_t column = 1;
    for (size_t pos = line.start; pos < offset && pos < line.end;
         pos += characterLength(text, pos, line.end)) {
        ++column;
    }
    return {line.number, column};
}
