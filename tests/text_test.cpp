// The text room (text/): UTF-8 read one way, written one way, and converted to code page 932 one
// way, and every part that reads or converts text agreeing with it: the language server's
// positions and its message reader, check's columns, the profile reader and the diagnostics'
// route file.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/route_model.h"
#include "cp932/fold.h"
#include "lsp/diagnostics.h"
#include "lsp/document.h"
#include "lsp/message_json.h"
#include "profile/profile_decode.h"
#include "text/cp932_text.h"
#include "text/utf8.h"
#include "text/width.h"

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15], ' '};
    return out;
}

struct Read {
    uint32_t code, length;
};

std::vector<Read> readAll(const std::string& text) {
    std::vector<Read> out;
    for (size_t at = 0; at < text.size();) {
        const Utf8Character ch = decodeUtf8(text, at);
        out.push_back({ch.code, ch.length});
        at += ch.length;
    }
    return out;
}

std::string shown(const std::vector<Read>& reads) {
    std::string out;
    for (const Read& r : reads) {
        char piece[32];
        std::snprintf(piece, sizeof piece, "U+%04X/%u ", static_cast<unsigned>(r.code),
                      static_cast<unsigned>(r.length));
        out += piece;
    }
    return out;
}

constexpr uint32_t bad = replacementCharacter;

// What the profile reader makes of `utf8` after a UTF-8 byte-order mark: its code page 932
// text.
std::string profileReads(const std::string& utf8) {
    const std::string file = "\xEF\xBB\xBF" + utf8;
    CoreString text;
    ProfileDecoded decoded;
    decodeProfileText(reinterpret_cast<const unsigned char*>(file.data()), file.size(), text,
                      decoded);
    return std::string(text.data(), text.size());
}

// A character of the room's table: the bytes, what they read as, and how the system's reader of
// a UTF-8 route file reads them where that differs (it is the system's, and is what check counts
// columns over in such a file).
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::vector<Read> reads;
    const char* systemReads;  // the profile reader's code page 932 text; null: the room's
};

const DecodeCase decodeCases[] = {
    {"ASCII", "a~", {{'a', 1}, {'~', 1}}, nullptr},
    {"the first and last of each length",
     "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     {{0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}},
     nullptr},
    {"kanji and an emoji", "駅😀", {{0x99C5, 3}, {0x1F600, 4}}, nullptr},
    {"a stray continuation byte", "\x80x", {{bad, 1}, {'x', 1}}, nullptr},
    {"bytes that start nothing",
     "\xC0\xC1\xF5\xFF",
     {{bad, 1}, {bad, 1}, {bad, 1}, {bad, 1}},
     nullptr},
    {"an overlong two-byte NUL", "\xC0\x80", {{bad, 1}, {bad, 1}}, nullptr},
    // The system takes a second byte out of its lead's range with the lead: one "?" fewer.
    {"an overlong three-byte form", "\xE0\x80\x80", {{bad, 1}, {bad, 1}, {bad, 1}}, "??"},
    {"an overlong four-byte form",
     "\xF0\x80\x80\x80",
     {{bad, 1}, {bad, 1}, {bad, 1}, {bad, 1}},
     "???"},
    {"a surrogate", "\xED\xA0\x80", {{bad, 1}, {bad, 1}, {bad, 1}}, "??"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", {{bad, 1}, {bad, 1}, {bad, 1}, {bad, 1}}, "???"},
    {"a sequence cut by ASCII", "\xE3\x81x", {{bad, 2}, {'x', 1}}, nullptr},
    {"a four-byte sequence cut by a lead",
     "\xF0\x9F\x98\xE3\x81\x82",
     {{bad, 3}, {0x3042, 3}},
     "?\x82\xA0"},
    {"a lead cut by a lead", "\xC2\xC2\x80", {{bad, 1}, {0x80, 2}}, "?\x80"},
    // At the end of the file the system takes all that is left as one "?".
    {"a sequence cut by the end", "\xE3\x81", {{bad, 2}}, nullptr},
    {"a lead and ASCII at the end", "\xE3x", {{bad, 1}, {'x', 1}}, "?"},
};

// Every reader of UTF-8 reads a table's bytes as the room does: as many characters, each as
// long; a verdict of well-formed wherever the room finds no U+FFFD, as nlohmann-json's.
TEST(Text, EveryReaderReadsUtf8AsTheRoomDoes) {
    for (const DecodeCase& c : decodeCases) {
        SCOPED_TRACE(c.what);
        const std::vector<Read> reads = readAll(c.bytes);
        EXPECT_EQ(shown(reads), shown(c.reads));
        const bool wellFormed = std::none_of(c.reads.begin(), c.reads.end(),
                                             [](const Read& r) { return r.code == bad; });
        EXPECT_EQ(isWellFormedUtf8(c.bytes), wellFormed);
        // Past the eight bytes of a word of ASCII as well.
        EXPECT_EQ(isWellFormedUtf8("12345678" + c.bytes + "12345678"), wellFormed);

        // The language server's positions: one character a read, its bytes, its UTF-16 units.
        const std::string text = "[" + c.bytes + "]";
        const std::vector<size_t> lines = lineStarts(text);
        uint32_t utf16 = 0, utf32 = 0, utf8 = 0;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            const uint32_t at = 1 + utf8;
            EXPECT_EQ(positionAt(text, lines, at, PositionEncoding::utf32).character, 1 + utf32);
            EXPECT_EQ(positionAt(text, lines, at, PositionEncoding::utf16).character, 1 + utf16);
            EXPECT_EQ(offsetAt(text, lines, {0, 1 + utf16}, PositionEncoding::utf16), at);
            EXPECT_EQ(offsetAt(text, lines, {0, 1 + utf32}, PositionEncoding::utf32), at);
            utf32 += 1;
            utf16 += utf16Length(c.reads[i].code);
            utf8 += c.reads[i].length;
        }
        EXPECT_EQ(positionAt(text, lines, text.size(), PositionEncoding::utf32).character,
                  utf32 + 2);
        EXPECT_EQ(positionAt(text, lines, text.size(), PositionEncoding::utf16).character,
                  utf16 + 2);

        // The message reader holds the library to its verdict on a long string and its value.
        const std::string message =
            "{\"text\":\"" + std::string(5000, 'a') + c.bytes + "\",\"n\":1}";
        const nlohmann::json bulk = parseMessageJson(message);
        const nlohmann::json library = nlohmann::json::parse(message, nullptr, false);
        EXPECT_EQ(bulk.is_discarded(), !wellFormed);
        EXPECT_EQ(library.is_discarded(), !wellFormed);
        if (wellFormed) {
            EXPECT_EQ(bulk, library);
        }

        // The conversion to code page 932: a "?" for every U+FFFD, each told.
        const Cp932Text converted = utf8ToCp932(c.bytes);
        const auto bads = std::count_if(c.reads.begin(), c.reads.end(),
                                        [](const Read& r) { return r.code == bad; });
        EXPECT_EQ(std::count(converted.lacking.begin(), converted.lacking.end(), bad), bads);
        size_t marks = 0;  // a "?" for each unit without a form
        for (uint32_t code : converted.lacking) marks += utf16Length(code);
        EXPECT_EQ(
            static_cast<size_t>(std::count(converted.bytes.begin(), converted.bytes.end(), '?')),
            marks);

        // The system's reader of a UTF-8 route file: the room's reading, or its own.
        EXPECT_EQ(hex(profileReads(c.bytes)),
                  hex(c.systemReads ? std::string(c.systemReads) : converted.bytes));
    }
}

// The encoder writes what the decoder reads, at every boundary of length; what is no scalar
// value is written as U+FFFD.
TEST(Text, WritesWhatItReads) {
    const uint32_t codes[] = {0,      0x7F,   0x80,   0x7FF,   0x800,   0xD7FF,
                              0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    for (uint32_t code : codes) {
        std::string out;
        appendUtf8(out, code);
        const Utf8Character back = decodeUtf8(out, 0);
        EXPECT_EQ(back.code, code) << code;
        EXPECT_TRUE(back.wellFormed) << code;
        EXPECT_EQ(back.length, out.size()) << code;
        EXPECT_EQ(utf8Length(code), out.size()) << code;
        uint16_t units[2];
        EXPECT_EQ(encodeUtf16(code, units), utf16Length(code)) << code;
    }
    for (uint32_t code : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        std::string out;
        appendUtf8(out, code);
        EXPECT_EQ(out, "\xEF\xBF\xBD") << code;
    }
}

// A character and its code page 932 form; "?" for none.
struct Cp932Case {
    const char* what;
    std::string utf8;
    std::string cp932;
    std::vector<uint32_t> lacking;
};

const Cp932Case cp932Cases[] = {
    {"backslash, 0x5C", "\\", "\x5C", {}},
    {"tilde, 0x7E", "~", "\x7E", {}},
    {"yen sign, which the code page's 0x5C is not", "\xC2\xA5", "?", {0xA5}},
    {"overline, which its 0x7E is not", "\xE2\x80\xBE", "?", {0x203E}},
    {"half-width katakana at both ends", "｡ｱﾟ", "\xA1\xB1\xDF", {}},
    {"NEC row 13 ≒ (0x8790): its JIS twin", "≒", "\x81\xE0", {}},
    {"IBM extension 髙 (0xFBFC), also NEC-selected 0xEEE0", "髙", "\xFB\xFC", {}},
    {"the middle dot", "・", "\x81\x45", {}},
    {"a Latin letter the code page lacks", "é", "?", {0xE9}},
    {"an emoji: two units, two \"?\", told once", "😀", "??", {0x1F600}},
    {"bytes that are no character", "\xE3\x81", "?", {0xFFFD}},
};

// A route whose timetable has a minute out of range after `note`: check finds it on line 10.
std::string routeWith(const std::string& note) {
    return "[路線]\n路線名=線\n路線図=r.bmp\n駅数=1\n駅0001=港\n[港]\n時刻表数=1\n"
           "時刻表0001=港平日\n[港平日]\n06=05(" +
           note + ") 75\n";
}

const Finding* minuteFinding(const FileFindings& findings) {
    for (const Finding& f : findings.findings) {
        if (f.code == FindingCode::minuteOutOfRange) return &f;
    }
    return nullptr;
}

// Every conversion to code page 932 gives a character the form the room gives it, and every
// count of its columns agrees: the language server's position of a finding after it is the
// check's column, in each unit.
TEST(Text, EveryConversionGivesTheRoomsForm) {
    for (const Cp932Case& c : cp932Cases) {
        SCOPED_TRACE(c.what);
        const Cp932Text converted = utf8ToCp932(c.utf8);
        EXPECT_EQ(hex(converted.bytes), hex(c.cp932));
        EXPECT_EQ(converted.lacking, c.lacking);
        // The profile reader reading a UTF-8 route file.
        EXPECT_EQ(hex(profileReads(c.utf8)), hex(c.cp932));
        // The diagnostics' route file: the code page 932 text, or UTF-8 with its mark.
        EXPECT_EQ(hex(routeFileBytes(c.utf8)),
                  hex(c.lacking.empty() ? c.cp932 : "\xEF\xBB\xBF" + c.utf8));
        // The language features' model of the editor's text.
        RouteModel model;
        buildRouteModel(std::make_shared<const std::string>("[" + c.utf8 + "]\n"), model);
        EXPECT_EQ(hex(std::string(model.index.text.data(), model.index.text.size())),
                  hex("[" + c.cp932 + "]\n"));

        // The finding after it: where the language server puts it, where check counts it.
        LspDocument document;
        document.uri = "file:///nowhere/route.tdf";
        document.path = "/nowhere/route.tdf";
        document.text = routeWith(c.utf8);
        document.lines = lineStarts(document.text);
        const FileFindings findings = documentFindings(document);
        const Finding* minute = minuteFinding(findings);
        ASSERT_NE(minute, nullptr);
        EXPECT_EQ(minute->line, 10u);
        uint32_t characters = 0, utf16 = 0, bytes = 0, display = 0;
        for (const Read& r : readAll(c.utf8)) {
            characters += 1;
            utf16 += utf16Length(r.code);
            bytes += utf8Length(r.code);
            display += displayWidth(r.code);
        }
        EXPECT_EQ(findingColumn(*minute, ColumnUnit::character), 9 + characters);
        EXPECT_EQ(findingColumn(*minute, ColumnUnit::utf16), 9 + utf16);
        EXPECT_EQ(findingColumn(*minute, ColumnUnit::byte), 9 + bytes);
        EXPECT_EQ(findingColumn(*minute, ColumnUnit::display), 9 + display);
        const struct {
            PositionEncoding encoding;
            uint32_t character;
        } places[] = {{PositionEncoding::utf16, 8 + utf16},
                      {PositionEncoding::utf32, 8 + characters},
                      {PositionEncoding::utf8, static_cast<uint32_t>(8 + c.utf8.size())}};
        for (const auto& p : places) {
            const nlohmann::json diagnostics = findingDiagnostics(findings, document, p.encoding);
            const auto found = std::find_if(
                diagnostics.begin(), diagnostics.end(),
                [](const nlohmann::json& d) { return d["code"] == "minute-out-of-range"; });
            ASSERT_NE(found, diagnostics.end());
            EXPECT_EQ((*found)["range"]["start"]["line"], 9);
            EXPECT_EQ((*found)["range"]["start"]["character"], p.character)
                << positionEncodingName(p.encoding);
        }
    }
}

// Code page 932's edge characters read by the system and converted back: each as it is, a pair
// as it folds (cp932/fold.h), and a lead byte at the end, which is no character, as "?".
TEST(Text, Cp932EdgeCharactersComeBackAsTheyFold) {
    const struct {
        const char* what;
        std::string cp932, back;
    } cases[] = {
        {"0x5C", "\x5C", "\x5C"},
        {"0x7E", "\x7E", "\x7E"},
        {"half-width katakana", "\xA1\xB1\xDF", "\xA1\xB1\xDF"},
        {"NEC row 13 ≒", "\x87\x90", "\x81\xE0"},
        {"IBM extension 髙", "\xFB\xFC", "\xFB\xFC"},
        {"NEC-selected IBM extension 髙", "\xEE\xE0", "\xFB\xFC"},
        {"a lead byte at the end", "a\x82", "a?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string utf8 = utf8Text<std::string>(c.cp932.data(), c.cp932.size());
        EXPECT_EQ(hex(utf8ToCp932(utf8).bytes), hex(c.back));
    }
}

// The conversion is the fold table's inverse: every code the system reads as a character comes
// back from that character as the code it folds to, the folding codes of the table included.
TEST(Text, TheConversionIsTheFoldTablesInverse) {
    std::string utf8, expected;
    size_t characters = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string one = utf8Text<std::string>(pair, 2);
            const Utf8Character ch = decodeUtf8(one, 0);
            if (one.empty() || ch.code == replacementCharacter || ch.length != one.size()) continue;
            const uint16_t folded = foldedCode(pair[0], pair[1]);
            utf8 += one;
            expected += {static_cast<char>(folded >> 8), static_cast<char>(folded & 0xFF)};
            ++characters;
        }
    }
    EXPECT_GT(characters, 7000u);
    const Cp932Text converted = utf8ToCp932(utf8);
    EXPECT_TRUE(converted.lacking.empty());
    ASSERT_EQ(converted.bytes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i += 2) {
        ASSERT_EQ(hex(converted.bytes.substr(i, 2)), hex(expected.substr(i, 2))) << i / 2;
    }
    // Every folding code of the table comes back from its unit as its folded code.
    std::string units, folded;
    for (size_t i = 0; i < foldRowCount; ++i) {
        appendUtf8(units, foldRows[i].unit);
        folded += {static_cast<char>(foldRows[i].folded >> 8),
                   static_cast<char>(foldRows[i].folded & 0xFF)};
    }
    const std::string back = utf8ToCp932(units).bytes;
    ASSERT_EQ(back.size(), folded.size());
    for (size_t i = 0; i < foldRowCount; ++i) {
        ASSERT_EQ(hex(back.substr(2 * i, 2)), hex(folded.substr(2 * i, 2)))
            << std::hex << foldRows[i].code;
    }
}

}  // namespace
