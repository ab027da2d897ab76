#include "import/hour_line.h"

#include <cstring>

#include "tests/support.h"

namespace {

// "minute" or "minute(note)" per departure, blank-separated, as read back from the parse; the
// counts are checked against the departures.
std::string parsed(const std::string& line) {
    ParsedHour hour;
    std::memset(&hour, 0xEE, sizeof hour);  // what the last line left behind must not count
    parseHourLine(line.c_str(), hour);
    std::string out;
    size_t noteStart = 0, noted = 0;
    for (int i = 0; i < hour.departureCount; ++i) {
        const Departure& d = hour.departures[i];
        if (!out.empty()) out += ' ';
        out += std::to_string(d.minute);
        if (d.noteLength > 0) out += "(" + std::string(hour.notes + noteStart, d.noteLength) + ")";
        noteStart += d.noteLength;
        noted += d.noteLength > 0;
    }
    EXPECT_EQ(hour.noteBytes, noteStart);
    EXPECT_EQ(hour.noteCount, noted);
    return out;
}

TEST(HourLine, ParsesDeparturesAndNotes) {
    const struct {
        std::string line, expected;
    } cases[] = {
        {"", ""},
        {"5 10 15", "5 10 15"},
        {"05", "5"},
        {"300", "44"},
        {"99999999999", std::to_string(99999999999ULL % 256)},
        {"7(快速)", "7(快速)"},
        {"7 (快速)", "7"},          // a note belongs to the number right before "("
        {"7()", "7"},               // empty parentheses: no note
        {"1(x)2", "1(x) 2"},        // a number right after ")" starts the next entry
        {"1(a(b) 3)", "1(a(b) 3"},  // the first ")" ends the note; " 3)" follows
        {"8(ここから最後まで", "8(ここから最後まで)"},  // an unclosed "(" takes the rest
        {",,5,,,,10;;", "5 10"},        // any other byte separates, runs of them give nothing
        {"(note)5", "5"},               // a note without a number is dropped
        {"１２ 3", "3"},                // full-width digits are not digits
        {"12(表示)34", "12(表示) 34"},  // double-byte characters are note bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(parsed(cp932(c.line))), c.expected) << c.line;
    }
}

TEST(HourLine, KeepsTheFirstSixtyDeparturesOfALine) {
    std::string line;
    for (int i = 0; i < 129; ++i) line += std::to_string(i % 60) + " ";
    ParsedHour hour;
    parseHourLine(line.c_str(), hour);
    ASSERT_EQ(hour.departureCount, 60);
    EXPECT_EQ(hour.departures[59].minute, 59);
}

TEST(HourLine, CutsNotesToWhatTheDatabaseCanHold) {
    std::string note;
    for (int i = 0; i < 128; ++i) note += "\x82\xA0";  // 256 bytes of あ
    ParsedHour hour;
    parseHourLine(("1(" + note + ")").c_str(), hour);
    ASSERT_EQ(hour.departureCount, 1);
    EXPECT_EQ(hour.departures[0].noteLength, 254u);  // 255 would split a character
    EXPECT_EQ(std::string(hour.notes, hour.noteBytes), note.substr(0, 254));

    ParsedHour ascii;
    parseHourLine(("1(" + std::string(256, 'n')).c_str(), ascii);
    EXPECT_EQ(ascii.departures[0].noteLength, 255u);
}

}  // namespace
