// Unicode text for the tests of both sides: route files with a byte-order mark, and UTF-16 code
// units with the code page 932 text the profile reader makes of them, one character a unit
// (checked under Wine against WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS) and the way back).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cp932/characters.h"
#include "cp932/fold.h"
#include "platform/text.h"

// A Unicode file's bytes: its text (UTF-16, surrogates and all) after a byte-order mark.
enum class Encoding { utf16le, utf16be, utf8 };

inline std::string unicodeFile(const std::u16string& text, Encoding encoding) {
    std::string out;
    if (encoding == Encoding::utf8) {
        out = "\xEF\xBB\xBF";
        for (size_t i = 0; i < text.size(); ++i) {
            uint32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
            } else if (c < 0x10000) {
                out +=
                    {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
            } else {
                out +=
                    {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
            }
        }
        return out;
    }
    bool be = encoding == Encoding::utf16be;
    out = be ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        out += be ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

inline std::u16string times(const std::u16string& piece, size_t count) {
    std::u16string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// A Unicode route file's text with what code page 932 lacks in section names, key names and
// values: names that differ only in such characters, a name spelt with "?" of its own, values
// of such characters at the 258-byte limit.
inline std::u16string unicodeSample() {
    std::u16string text =
        u"[駅🚉]\r\nk=emoji section\r\n"
        u"[駅??]\r\nk=question marks\r\n"
        u"[駅🚃]\r\nk=another emoji\r\n"
        u"[é]\r\nk=accent\r\n"
        u"[s]\r\n"
        u"v=a🚉b\r\n"
        u"blanks=  🚉  \r\n"
        u"quoted=\"🚉\"\r\n"
        u"k🚉=emoji key\r\n"
        u"k?\?=question key\r\n"
        u"wave=\u301C\uFF5E\r\n"
        u"bytes=\u0080\uF8F0\uE000\r\n"
        u"short=港🚉\r\n"
        u"bestfit=é¥ゔ\r\n"
        u"[\u0080\uE000]\r\nk=own characters\r\n";
    text += u"[long]\r\n";
    text += u"emoji129=" + times(u"🚉", 129) + u"\r\n";
    text += u"emoji130=" + times(u"🚉", 130) + u"\r\n";
    text += u"split=a" + times(u"🚉", 129) + u"\r\n";
    text += u"kanji128=" + times(u"港", 128) + u"🚉\r\n";
    text += u"kanji129=" + times(u"港", 129) + u"🚉\r\n";
    return text;
}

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
    // A character with two codes converts to the code the system folds both to, as a code page
    // 932 route file and a Unicode one with the same text must read alike.
    std::vector<uint16_t> units;
    for (size_t i = 0; i < foldRowCount; ++i) units.push_back(foldRows[i].unit);
    std::string out(units.size() * 2, '\0');
    std::vector<unsigned char> lacking(units.size(), 0);
    ASSERT_EQ(utf16ToCp932(units.data(), units.size(), &out[0], lacking.data()), out.size());
    for (size_t i = 0; i < foldRowCount; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(out[2 * i]) << 8 |
                      static_cast<unsigned char>(out[2 * i + 1]),
                  foldRows[i].folded)
            << std::hex << "U+" << foldRows[i].unit;
    }
    // No character converts to a code that folds, so a Unicode route file's text is folded as
    // it is converted.
    std::vector<uint16_t> every;
    for (uint32_t unit = 0x80; unit <= 0xFFFF; ++unit) every.push_back(static_cast<uint16_t>(unit));
    std::string text(every.size() * 2, '\0');
    std::vector<unsigned char> none(every.size(), 0);
    text.resize(utf16ToCp932(every.data(), every.size(), &text[0], none.data()));
    for (size_t pos = 0; pos + 1 < text.size();
         pos += characterLength(text.data(), pos, text.size())) {
        EXPECT_FALSE(characterLength(text.data(), pos, text.size()) == 2 &&
                     pairFolds(static_cast<unsigned char>(text[pos]),
                               static_cast<unsigned char>(text[pos + 1])))
            << std::hex << "code "
            << (static_cast<unsigned char>(text[pos]) << 8 |
                static_cast<unsigned char>(text[pos + 1]));
    }
}
