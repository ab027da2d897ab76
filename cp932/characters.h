// The characters of code page 932 text: a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it
// form one character, which is never split. Plain byte arithmetic, the same on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// True for a byte that starts a two-byte character in code page 932.
inline bool isLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// How many of the eight bytes from `data` on are below 0x80 (ASCII, none of them a lead byte): 8
// when all are. Lets a walk over text pass runs of ASCII a word at a time.
inline size_t asciiRun(const unsigned char* data) {
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    const uint64_t high = word & 0x8080808080808080ull;
    if (high == 0) return 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<size_t>(__builtin_ctzll(high)) / 8;  // the first byte is the lowest
#else
    size_t run = 0;
    while (data[run] < 0x80) ++run;
    return run;
#endif
}

// Length in bytes of the character that starts at `pos` of a text ending at `end`: 2 for a lead
// byte with a byte after it, else 1. A lead byte at the very end stands alone.
inline size_t characterLength(const char* text, size_t pos, size_t end) {
    return (isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < end) ? 2 : 1;
}

// The longest prefix of `text` (of `length` bytes) of at most `limit` bytes that does not split
// a two-byte character.
inline size_t characterPrefix(const char* text, size_t length, size_t limit) {
    size_t pos = 0;
    while (pos < length) {
        size_t next = pos + characterLength(text, pos, length);
        if (next > limit) break;
        pos = next;
    }
    return pos;
}

// The blanks trimmed around the lines, names and values of a profile file: tab, vertical tab,
// form feed, Ctrl-Z (the DOS end of file) and space, as the system's reader trims them. Each is
// below 0x40, so never the second byte of a character.
inline bool isProfileBlank(unsigned char c) {
    return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x1A || c == 0x20;
}

// An ASCII capital letter as its small letter; any other byte as it is.
inline unsigned char asciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Whether two names are the same ignoring the case of ASCII letters, character by character: a
// letter folds only where it stands alone, so the second byte of a two-byte character compares
// as it is (ア, 0x83 0x41, is not ヂ, 0x83 0x61).
inline bool sameNameIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    for (size_t pos = 0; pos < aLength;) {
        const size_t step = characterLength(a, pos, aLength);
        for (size_t i = pos; i < pos + step; ++i) {
            const unsigned char x = static_cast<unsigned char>(a[i]);
            const unsigned char y = static_cast<unsigned char>(b[i]);
            if (step == 1 ? asciiLower(x) != asciiLower(y) : x != y) return false;
        }
        pos += step;
    }
    return true;
}

// A name with its ASCII letters in small letters where sameNameIgnoringCase folds them: two
// names are the same to it exactly when their folded names are equal, so folded names can key a
// table.
inline std::string foldedName(const char* name, size_t length) {
    std::string folded(name, length);
    for (size_t pos = 0; pos < length;) {
        const size_t step = characterLength(name, pos, length);
        if (step == 1)
            folded[pos] = static_cast<char>(asciiLower(static_cast<unsigned char>(name[pos])));
        pos += step;
    }
    return folded;
}
