// Names and values in a profile index's text: blanks trimmed as the system trims them, names
// compared ignoring the case of ASCII letters. Shared by the index's builder and its look-ups.
#pragma once

#include <cstddef>
#include <cstring>

#include "cp932/characters.h"

struct Span {
    size_t start, end;
};

// Trims blank characters at both ends of [start, end), a character at a time.
inline Span trimmed(const char* text, size_t start, size_t end) {
    size_t first = end, last = start;
    for (size_t pos = start; pos < end;) {
        size_t len = characterLength(text, pos, end);
        if (len == 2 || !isProfileBlank(static_cast<unsigned char>(text[pos]))) {
            if (first == end) first = pos;
            last = pos + len;
        }
        pos += len;
    }
    if (first == end) return {start, start};
    return {first, last};
}

// Names compare ignoring the case of ASCII letters; a two-byte character compares whole.
inline bool namesEqual(const char* a, size_t aLength, const char* b, size_t bLength) {
    // As written: the usual case.
    if (aLength == bLength && std::memcmp(a, b, aLength) == 0) return true;
    return sameNameIgnoringCase(a, aLength, b, bLength);
}
