// UTF-16 code units and the code page 932 text the system's profile reader makes of them, one
// character a unit, for both sides' utf16ToCp932. Checked under Wine against
// WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS) and the way back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct Utf16Case {
    const char* name;
    std::u16string units;
    std::string cp932;
    std::string lacking;  // per unit: '1' where it became "?" for want of a character
};

inline std::vector<Utf16Case> utf16Cases() {
    return {
        {"kanji", u"港町", "\x8D\x60\x92\xAC", "00"},
        {"ascii and half-width", u"aｱ", "a\xB1", "00"},
        {"a question mark is itself", u"?", "?", "0"},
        {"zero", std::u16string(1, u'\0'), std::string(1, '\0'), "0"},
        {"accent", u"é", "?", "1"},
        {"beyond the basic plane", u"🚉", "??", "11"},
        {"lone surrogates", std::u16string{0xD800, u'a', 0xDC00}, "?a?", "101"},
        {"replacement character", u"\uFFFD", "?", "1"},
        // iconv maps these onto near characters, which convert back to other units.
        {"wave dash", u"\u301C\uFF5E", "?\x81\x60", "10"},
        {"em dash", u"\u2014\u2015", "?\x81\x5C", "10"},
        {"yen sign", u"\u00A5", "?", "1"},
        {"duplicates convert to the first", u"\u2252", "\x81\xE0", "0"},
        // Bytes that the system's code page gives characters of their own.
        {"single bytes", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", "\x80\xA0\xFD\xFE\xFF", "00000"},
        {"user-defined area", u"\uE000\uE757\uE758", "\xF0\x40\xF9\xFC?", "001"},
    };
}

// Runs every case through this side's utf16ToCp932.
inline void expectUtf16Conversions() {
    for (const Utf16Case& c : utf16Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> units(c.units.begin(), c.units.end());
        std::string out(units.size() * 2, '\x55');
        std::vector<unsigned char> lacking(units.size(), 0);
        size_t n = utf16ToCp932(units.data(), units.size(), &out[0], lacking.data());
        EXPECT_EQ(out.substr(0, n), c.cp932);
        std::string flags;
        for (unsigned char f : lacking) flags += f ? '1' : '0';
        EXPECT_EQ(flags, c.lacking);
    }
}
