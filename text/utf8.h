// UTF-8 read and written the one way every part of the program reads and writes it.
//
// A byte that is no UTF-8 is read as U+FFFD, one for each maximal ill-formed subpart, as Unicode
// recommends and as editors show it: the longest start of a well-formed sequence that stops
// short (E3 81 before a byte that does not continue it, or at the end) is one U+FFFD, and every
// other byte that starts no well-formed sequence is one U+FFFD of its own, so a stray byte is
// one character. Overlong forms (C0 80, E0 80 80, F0 80 80 80), surrogates (ED A0 80) and code
// points past U+10FFFF (F4 90 80 80) are no sequence: their lead stands alone, and so does each
// byte after it. Nothing here allocates except appendUtf8's string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cp932/characters.h"

constexpr uint32_t replacementCharacter = 0xFFFD;

// One character read at a place of UTF-8 text: its code point (U+FFFD where the bytes are no
// character), how many bytes it took (at least 1), and whether they were a well-formed sequence.
struct Utf8Character {
    uint32_t code;
    uint32_t length;
    bool wellFormed;
};

// A lead byte's row: how many bytes follow it, and the range of the first of them that keeps
// the character neither overlong, nor a surrogate, nor past U+10FFFF. The later ones are
// 0x80-0xBF.
struct Utf8Lead {
    unsigned char first, last;  // the lead bytes of this row
    unsigned char follow;
    unsigned char low, high;  // the second byte's range
};
inline constexpr Utf8Lead utf8Leads[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},
    {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

// The row of lead byte `c`, or null for a byte that starts no sequence.
inline const Utf8Lead* utf8LeadOf(unsigned char c) {
    if (c < 0xC2 || c > 0xF4) return nullptr;
    for (const Utf8Lead& lead : utf8Leads) {
        if (c <= lead.last) return &lead;
    }
    return nullptr;
}

// True for a byte that can only continue a sequence (0x80-0xBF).
inline bool isUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The character at `p`, of a text with `left` bytes from `p` on (at least 1).
inline Utf8Character decodeUtf8(const unsigned char* p, size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80) return {c, 1, true};
    const Utf8Lead* lead = utf8LeadOf(c);
    if (!lead) return {replacementCharacter, 1, false};
    uint32_t code = c & (0x3Fu >> lead->follow);
    for (uint32_t i = 1; i <= lead->follow; ++i) {
        const unsigned char low = i == 1 ? lead->low : 0x80, high = i == 1 ? lead->high : 0xBF;
        if (i == left || p[i] < low || p[i] > high) return {replacementCharacter, i, false};
        code = code << 6 | (p[i] & 0x3Fu);
    }
    return {code, lead->follow + 1u, true};
}

// The character at `at` of `text` (at < text.size()).
inline Utf8Character decodeUtf8(std::string_view text, size_t at) {
    return decodeUtf8(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
}

// The end of the well-formed UTF-8 from `p` on, before `end`: `end` when all of it is; runs of
// ASCII are passed a word at a time.
inline const unsigned char* wellFormedUtf8End(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        if (*p < 0x80) {
            p += end - p >= 8 ? asciiRun(p) : 1;
            continue;
        }
        const Utf8Character ch = decodeUtf8(p, static_cast<size_t>(end - p));
        if (!ch.wellFormed) break;
        p += ch.length;
    }
    return p;
}

// True when all of `text` is well-formed UTF-8.
inline bool isWellFormedUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    return wellFormedUtf8End(p, p + text.size()) == p + text.size();
}

// True for a code point that UTF-8 and UTF-16 can hold: not a surrogate, not past U+10FFFF.
inline bool isScalarValue(uint32_t code) {
    return code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF);
}

// How many bytes code point `code` takes in UTF-8 (U+FFFD's 3 for one that is no scalar value).
inline uint32_t utf8Length(uint32_t code) {
    if (!isScalarValue(code)) return 3;
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// How many UTF-16 code units code point `code` takes: 2 beyond U+FFFF, else 1.
inline uint32_t utf16Length(uint32_t code) {
    return code >= 0x10000 && code <= 0x10FFFF ? 2 : 1;
}

// Writes code point `code` as UTF-8 at `out` (room for 4 bytes); one that is no scalar value is
// written as U+FFFD. Returns the bytes written.
inline size_t encodeUtf8(uint32_t code, char* out) {
    if (!isScalarValue(code)) code = replacementCharacter;
    const uint32_t n = utf8Length(code);
    static constexpr unsigned char marks[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (uint32_t i = n - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (code & 0x3F));
        code >>= 6;
    }
    out[0] = static_cast<char>(marks[n] | code);
    return n;
}

// Appends code point `code` to `out` as UTF-8, as encodeUtf8 writes it.
inline void appendUtf8(std::string& out, uint32_t code) {
    char bytes[4];
    out.append(bytes, encodeUtf8(code, bytes));
}

// Writes code point `code` (a scalar value) as UTF-16 at `out` (room for 2 units); returns the
// units written.
inline size_t encodeUtf16(uint32_t code, uint16_t* out) {
    if (code < 0x10000) {
        out[0] = static_cast<uint16_t>(code);
        return 1;
    }
    out[0] = static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10));
    out[1] = static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    return 2;
}
