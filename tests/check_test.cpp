// `stavora check` over route files with one planted mistake each: every finding at the line (and
// column) where an author must look, and the rows the import gives carried by the findings.
#include "check/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "check/formats.h"
#include "import/route_reader.h"
#include "store/route.h"
#include "tests/check_rows.h"
#include "tests/support.h"
#include "text/utf8.h"

namespace {

// A clean route file: one station, one timetable, one picture. Its lines, from 1:
//  1 [路線]   2 路線名=線   3 路線図=r.bmp   4 駅数=1   5 駅0001=港   6 [港]   7 駅図=r.bmp
//  8 時刻表数=1   9 時刻表0001=平日   10 周辺案内数=0   11 [平日]   12 06=05 25
const std::string cleanRoute =
    "[路線]\r\n路線名=線\r\n路線図=r.bmp\r\n駅数=1\r\n駅0001=港\r\n[港]\r\n駅図=r.bmp\r\n"
    "時刻表数=1\r\n時刻表0001=平日\r\n周辺案内数=0\r\n[平日]\r\n06=05 25\r\n";

// Swaps the first occurrence of `from` and leaves later ones, so a case names enough text to hit
// the right place: "r.bmp" stands in the clean route twice, hence "駅図=r.bmp" as the text to find.
// A text that isn't there is reported as a test failure; otherwise a case would quietly check the
// clean file once `cleanRoute` changes.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "no " << from << " in the route file";
    // ADD_FAILURE doesn't leave the function, and std::string::replace throws std::out_of_range
    // for npos, so the position is tested again. The caller then goes on with the unchanged text.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Builds the long values that reach a read limit by one unit; a count of zero gives an empty
// string.
std::string repeated(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// Gives the minutes from 0 up to `count` - 1, each followed by a blank. With 61 of them, the ten
// one-digit minutes take 20 characters and the fifty from 10 to 59 take 150, so after "06=" the
// 61st stands at column 3 + 170 + 1 = 174, where its case expects the finding.
std::string minutes(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::to_string(i) + " ";
    return out;
}

// A one-bit BMP with its bit count at byte 28 changed, or its width at byte 18.
std::string patched(std::string bmp, size_t at, uint32_t value, size_t bytes) {
    // BMP header fields are little-endian, so the low byte goes first: 24 in two bytes is 18 00,
    // and 1000000 in four is 40 42 0F 00. `bytes` may be at most 4, as the shift must stay below
    // the 32 bits of `value`, and the field must lie inside `bmp`, which isn't made longer.
    for (size_t i = 0; i < bytes; ++i) bmp[at + i] = static_cast<char>(value >> (8 * i));
    return bmp;
}

// How the route's bytes are written when the form doesn't ask for a marked Unicode file. In the
// two kinds without a mark the encoding itself is the planted mistake: their cases take the clean
// route as it is and expect not-cp932 at 1:1.
enum class Encoding { cp932, utf8WithMark, utf8WithoutMark, utf16WithoutMark };

// One route file and the single finding looked for in it; other findings may stand beside it.
// Tests that compare the whole listing instead fill `code`, `line` and `column` with "", 0 and 0,
// which they don't read.
struct Planted {
    const char* what;
    // Its line breaks must be CR LF, as `withBreaks` replaces just that pair to make the other
    // forms.
    std::string route;  // UTF-8, written as `encoding`
    // Compared with the name in the finding table. `EveryFindingHasAPlantedMistake` gathers these
    // too, so a code new to the table needs a case here.
    std::string code;   // the finding that must be there
    // Both count from 1, and the column counts characters, not bytes: in "駅0001=港" the value is at
    // column 7, after six characters. Lines that a form puts in front of the file are added later,
    // in `expectPlantedFound`.
    uint32_t line, column;
    // Left empty it accepts whatever the message says, since an empty string is found at position
    // 0 of any text.
    const char* messageHolds = "";  // a part of its message, when it matters
    Encoding encoding = Encoding::cp932;
    // Put into the `CheckRun` before the check, as if other files had come first: 100 makes this
    // file's route the 101st. Cases that set this or `recordsBefore` are passed over where the
    // rows are compared with a real import.
    unsigned routesBefore = 0;   // routes the files checked before it registered
    // Doesn't count the database's directory. With 65532 before it, the clean route's 3 records
    // and the directory make 65536, one more than fits.
    uint32_t recordsBefore = 0;  // and their records
};

std::vector<Planted> plantedMistakes() {
    const std::string& c = cleanRoute;
    // The columns of cut values are the first character lost. A 路線名 of 300 letters keeps 258 bytes
    // after the four characters "路線名=", so the cut is at 4 + 258 + 1 = 263; the text limit of 255
    // gives 260. Numbers wrap at 256: a count of 257 is read as 1, a minute of 300 as 44, and
    // 4294967553, which is 2^32 + 257, again as 1.
    return {
        {"a text that is empty", replaced(c, "路線名=線", "路線名="), "missing-text", 2, 1},
        {"a text that is absent, at its section's header", replaced(c, "路線名=線\r\n", ""),
         "missing-text", 1, 1},
        {"a section that does not exist, at the value naming it", replaced(c, "[港]", "[湊]"),
         "section-not-found", 5, 7},
        {"a row read from a section that does not exist, at the value naming it",
         replaced(c, "[港]", "[湊]"), "picture-not-found", 5, 7},
        {"a section differing only in width, named in \"did you mean\"",
         replaced(replaced(c, "駅0001=港", "駅0001=ﾐﾅﾄ"), "[港]", "[ミナト]"), "section-not-found",
         5, 7, "did you mean [ミナト] on line 6?"},
        {"a section differing only in half-width voiced katakana",
         replaced(replaced(c, "駅0001=港", "駅0001=ﾊﾟｰｸﾞ ｶﾞｲﾄﾞ"), "[港]", "[パーグガイド]"),
         "section-not-found", 5, 7, "did you mean [パーグガイド]"},
        {"a voiced mark after no katakana",
         replaced(replaced(c, "駅0001=港", "駅0001=aﾞ"), "[港]", "[aﾞb]"), "section-not-found", 5,
         7},
        {"a section differing only in full-width letters' case",
         replaced(replaced(c, "駅0001=港", "駅0001=ＭＩＮＡＴＯ"), "[港]", "[minato]"),
         "section-not-found", 5, 7, "did you mean [minato]"},
        {"a section one edit from the name, named in \"did you mean\"",
         replaced(c, "[港]", "[湊港]"), "section-not-found", 5, 7,
         "did you mean [湊港] on line 6?"},
        {"a picture that is not there", replaced(c, "路線図=r.bmp", "路線図=x.bmp"),
         "picture-not-found", 3, 1, "\"x.bmp\""},
        {"a picture that is not a BMP", replaced(c, "路線図=r.bmp", "路線図=bad.bmp"),
         "picture-not-bmp", 3, 1},
        {"the import stopped by a picture", replaced(c, "路線図=r.bmp", "路線図=bad.bmp"),
         "not-imported", 3, 1},
        {"a picture of 24 bits", replaced(c, "駅図=r.bmp", "駅図=deep.bmp"), "picture-not-mono", 7,
         1},
        {"a picture too large for a record", replaced(c, "駅図=r.bmp", "駅図=wide.bmp"),
         "picture-too-large", 7, 1},
        {"a station key without its zeros", replaced(c, "駅0001=港", "駅1=港"), "key-without-zeros",
         5, 1, "write 駅0001"},
        {"an hour key without its zero", replaced(c, "06=05 25", "6=05 25"), "key-without-zeros",
         12, 1, "write 06"},
        {"an hour key past 24", c + "25=10\r\n", "hour-out-of-range", 13, 1},
        {"an hour key of zero", c + "00=10\r\n", "hour-out-of-range", 13, 1},
        {"a station past the count", replaced(c, "駅0001=港\r\n", "駅0001=港\r\n駅0002=岬\r\n"),
         "key-past-count", 6, 1, "駅数 is 1"},
        {"a guide past the count",
         replaced(c, "周辺案内数=0\r\n", "周辺案内数=0\r\n周辺案内0001案内名=灯台\r\n"),
         "key-past-count", 11, 1},
        {"a key one edit from one that is read", replaced(c, "路線名=線", "路線明=線"),
         "key-misspelt", 2, 1, "did you mean 路線名?"},
        {"a key one edit from two that are read, meant as the one read last",
         replaced(c, "路線図=r.bmp", "路線図=r.bmp\r\n路線甲=x"), "key-misspelt", 4, 1,
         "did you mean 路線図?"},
        {"a key one edit from a key not found and from one read after it, meant as the one not "
         "found",
         replaced(c, "路線名=線", "路線甲=線"), "key-misspelt", 2, 1, "did you mean 路線名?"},
        {"a section one edit from two, meant as the first",
         replaced(c, "[港]", "[湊港]") + "[港湊]\r\na=1\r\n", "section-not-found", 5, 7,
         "did you mean [湊港] on line 6?"},
        {"a section the same as meant, preferred to one a section before it is one edit from",
         replaced(replaced(c, "駅0001=港", "駅0001=ﾐﾅﾄ"), "[港]", "[ﾐﾅﾄx]") + "[ミナト]\r\n",
         "section-not-found", 5, 7, "did you mean [ミナト] on line 13?"},
        {"a key nothing reads", replaced(c, "周辺案内数=0", "周辺案内数=0\r\n備考=古い駅"),
         "key-unread", 11, 1},
        {"a key line without a name", replaced(c, "周辺案内数=0", "周辺案内数=0\r\n=5"),
         "key-unread", 11, 1, "the line has no key name before \"=\", so it is never read"},
        {"a key line without a name before the first section", " = 5\r\n" + c, "key-unread", 1, 2,
         "the line has no key name before \"=\", so it is never read"},
        {"a second key line without a name",
         replaced(c, "周辺案内数=0", "=1\r\n周辺案内数=0\r\n=2"), "key-unread", 12, 1,
         "the line has no key name before \"=\", so it is never read"},
        {"a key before the first section", "題=線\r\n" + c, "key-unread", 1, 1},
        {"a section nothing names", c + "[余分]\r\na=1\r\n", "section-unread", 13, 1},
        {"a second section of a name", c + "[港]\r\n駅図=r.bmp\r\n", "duplicate-section", 13, 1,
         "the first is on line 6"},
        {"a second section of a name in other ASCII case",
         replaced(replaced(c, "駅0001=港", "駅0001=Minato"), "[港]", "[Minato]") + "[MINATO]\r\n",
         "duplicate-section", 13, 1},
        {"a second key of a name", replaced(c, "駅図=r.bmp", "駅図=r.bmp\r\n駅図=y.bmp"),
         "duplicate-key", 8, 1, "the first is on line 7"},
        {"a station listed twice",
         replaced(replaced(c, "駅数=1", "駅数=2"), "駅0001=港\r\n", "駅0001=港\r\n駅0002=港\r\n"),
         "section-named-twice", 6, 7, "駅0002 names [港], as 駅0001 on line 5 does"},
        {"a timetable named as its station, in other ASCII case",
         replaced(replaced(replaced(c, "駅0001=港", "駅0001=Minato"), "[港]", "[Minato]"),
                  "時刻表0001=平日", "時刻表0001=MINATO"),
         "section-named-twice", 9, 9, "時刻表0001 names [MINATO], as 駅0001 on line 5 does"},
        {"a line without \"=\"", replaced(c, "路線名=線\r\n", "路線名=線\r\n説明\r\n"),
         "line-without-equals", 3, 1},
        {"a \"[\" never closed", replaced(c, "[平日]", "[平日"), "section-unclosed", 11, 1,
         "belong to [港]"},
        {"a \"[\" never closed before the first section", "[路線\r\n" + c, "section-unclosed", 1, 1,
         "belong to no section"},
        {"text after \"]\"", replaced(c, "[港]", "[港] 駅"), "text-after-section", 6, 5},
        {"a count past 255", replaced(c, "駅数=1", "駅数=257"), "count-too-large", 4, 4,
         "is read as 1"},
        {"a count past 255 whose digits wrap at 32 bits", replaced(c, "駅数=1", "駅数=4294967553"),
         "count-too-large", 4, 4, "\"4294967553\" is read as 1 (counts go up to 255)"},
        {"a count whose zeros push its digits past the 29 characters read",
         replaced(c, "駅数=1", "駅数=" + repeated("0", 29) + "1"), "value-cut", 4, 33,
         "the value is 30 bytes long; the import reads its first 29 bytes"},
        {"a count with junk after it", replaced(c, "駅数=1", "駅数=1駅"), "count-not-plain", 4, 4,
         "is read as 1"},
        {"a count with a sign", replaced(c, "駅数=1", "駅数=+1"), "count-not-plain", 4, 4},
        {"a count of letters alone", replaced(c, "駅数=1", "駅数=ab"), "count-not-plain", 4, 4},
        {"a minute past 59", replaced(c, "06=05 25", "06=05 75"), "minute-out-of-range", 12, 7},
        {"a minute read as another", replaced(c, "06=05 25", "06=05 300"), "minute-out-of-range",
         12, 7, "is read as 44"},
        {"a 61st departure", replaced(c, "06=05 25", "06=" + minutes(61)), "departures-past-sixty",
         12, 174},
        {"a note left open", replaced(c, "06=05 25", "06=05(快速 25"), "note-open", 12, 6},
        {"a note over 255 bytes", replaced(c, "06=05 25", "06=5(" + repeated("a", 256)), "note-cut",
         12, 261},
        {"a value longer than the read buffer",
         replaced(c, "路線名=線", "路線名=" + repeated("a", 300)), "value-cut", 2, 263,
         "its first 258 bytes"},
        {"a text over 255 bytes", replaced(c, "路線名=線", "路線名=" + repeated("a", 256)),
         "text-cut", 2, 260},
        {"full-width digits in an hour line", replaced(c, "06=05 25", "06=０５ 25"),
         "full-width-in-hour-line", 12, 4, "\"０\""},
        {"an hour key of full-width digits", c + "０７=10\r\n", "full-width-in-hour-line", 13, 1,
         "\"０\""},
        {"text after the \"]\" of a second section", c + "[港] 重複\r\n", "text-after-section", 13,
         5, "the section is [港]"},
        {"full-width brackets in an hour line", replaced(c, "06=05 25", "06=05（快速） 25"),
         "full-width-in-hour-line", 12, 6, "\"(\""},
        {"a character without a code page 932 form", replaced(c, "路線名=線", "路線名=線🚃"),
         "no-cp932-form", 2, 6, "\"🚃\"", Encoding::utf8WithMark},
        {"a character without a code page 932 form before a value's cut, in column order",
         replaced(c, "路線名=線", "路線名=🚃" + repeated("a", 300)), "no-cp932-form", 2, 5, "\"🚃\"",
         Encoding::utf8WithMark},
        {"a UTF-8 file without a byte-order mark", c, "not-cp932", 1, 1,
         "UTF-8 without a byte-order mark, but it is read as code page 932 (Shift-JIS), so",
         Encoding::utf8WithoutMark},
        {"a UTF-16 file without a byte-order mark", c, "not-cp932", 1, 1,
         "UTF-16 (little-endian) without a byte-order mark", Encoding::utf16WithoutMark},
        {"a route map too large for the handheld, at the map",
         replaced(c, "路線図=r.bmp", "路線図=big.bmp"), "record-too-large", 3, 1, "route record"},
        {"a 101st route", c, "too-many-routes", 2, 1, "route 101", Encoding::cp932, 100},
        // The directory, and the clean route's own three: route, station and timetable.
        {"a route past the database's records", c, "too-many-records", 2, 1,
         "a database of 65536 records", Encoding::cp932, 1, 65532},
        {"a quote left open at a value's start", replaced(c, "路線名=線", "路線名=\"線"),
         "quote-unmatched", 2, 5, "the value starts with a double quote without its match"},
        {"a quote at a value's end only", replaced(c, "駅0001=港", "駅0001=港'"), "quote-unmatched",
         5, 8, "ends with a single quote"},
        {"a quote of each kind at a value's ends", replaced(c, "路線図=r.bmp", "路線図='r.bmp\""),
         "quote-unmatched", 3, 11, "ends with a double quote"},
        {"a full-width space before a value", replaced(c, "路線名=線", "路線名=　線"),
         "full-width-space-at-end", 2, 5, "the value starts with a full-width space"},
        {"full-width spaces after a value", replaced(c, "路線名=線", "路線名=線　　"),
         "full-width-space-at-end", 2, 6, "the value ends with a full-width space"},
        {"a full-width space after a value in quotes", replaced(c, "路線名=線", "路線名=\"線　\""),
         "full-width-space-at-end", 2, 7},
        {"a full-width space after a key's name", replaced(c, "駅図=r.bmp", "駅図　=r.bmp"),
         "full-width-space-at-end", 7, 3, "the key name ends"},
        {"a full-width space before a section's name", c + "[　港]\r\n", "full-width-space-at-end",
         13, 2, "the section name starts"},
        {"a time in an hour line", replaced(c, "06=05 25", "06=6:05 6:25"), "time-in-hour-line", 12,
         4,
         "\"6:05\" is read as two minutes, 6 and 05; write the minute 05 alone, under the hour "
         "key 06"},
        {"a time of two-digit hours in an hour line", replaced(c, "06=05 25", "06=05 06:25"),
         "time-in-hour-line", 12, 7, "\"06:25\""},
        {"a note after a blank", replaced(c, "06=05 25", "06=05 25 (快速)"), "note-dropped", 12,
         10},
        {"a second note after a note", replaced(c, "06=05 25", "06=05(a)(b) 25"), "note-dropped",
         12, 9},
        {"minutes out of order", replaced(c, "06=05 25", "06=28 08 48"), "minutes-out-of-order", 12,
         7, "minute 08 comes after minute 28"},
        {"a minute out of order after a note", replaced(c, "06=05 25", "06=25(a) 05"),
         "minutes-out-of-order", 12, 10},
        {"the same minute twice", replaced(c, "06=05 25", "06=05 25 25"), "minute-repeated", 12, 10,
         "minute 25 is written twice"},
        {"the same minute twice, written otherwise", replaced(c, "06=05 25", "06=5 05"),
         "minute-repeated", 12, 6},
        {"a letter after a minute", replaced(c, "06=05 25", "06=05 40a"), "not-minute-in-hour-line",
         12, 9, "\"a\""},
        {"a kanji between minutes", replaced(c, "06=05 25", "06=05 発 25"),
         "not-minute-in-hour-line", 12, 7, "\"発\""},
    };
}

// The findings together with the path of the file they came from, so that a test can read the same
// bytes again or hand them to the import through `expectRowsCarried`. The file lies in the
// caller's folder.
struct Checked {
    FileFindings file;
    std::string routePath;
};

// UTF-8 text as UTF-16LE code units.
std::string utf16le(const std::string& utf8) {
    // Holds bytes, two for each code unit, and no byte-order mark; `checkIn` puts the mark in
    // front where the form has one.
    std::string units;
    // Appends one code unit with its low byte first, which makes the result little-endian: "="
    // becomes 3D 00.
    auto put = [&](uint32_t unit) {
        units += static_cast<char>(unit & 0xFF);
        units += static_cast<char>(unit >> 8);
    };
    // Goes on by the decoded character's length in bytes, as the characters here take from one to
    // four. A character past U+FFFF fills both places of `pair`: 🚃, U+1F683, gives the units D83D
    // DE83, written 3D D8 83 DE.
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Character ch = decodeUtf8(utf8, i);
        uint16_t pair[2];
        for (size_t k = 0, n = encodeUtf16(ch.code, pair); k < n; ++k) put(pair[k]);
        i += ch.length;
    }
    return units;
}

// How a planted mistake's route file is written: its line breaks, and whether it is written in
// the encoding it names or as a Unicode file with a byte-order mark instead.
enum class Unicode { asNamed, utf16WithMark, utf8WithMark };
// Applied on top of a `Planted`, so that one list of mistakes serves for several ways of writing a
// file. `unicode` wins over the encoding the mistake names, which is why `applies` has to be asked
// first.
struct Form {
    const char* what;
    const char* lineBreak;
    Unicode unicode;
    // Used just when the file is written in code page 932. It may hold bytes that are no valid
    // text, such as a lone lead byte, so it goes in after the route has been converted.
    std::string before;  // bytes in front of the file, in code page 932
    // Must be the number of line breaks in `before` as the file has them, even where the reader
    // joins two lines, because expected lines are moved down by it.
    uint32_t linesBefore;
};

// The form that leaves a planted route's line breaks as they are. It has to stand before `forms`,
// which copies it, and before `checkIn`, which takes it as its default.
const Form crlf{"CR LF", "\r\n", Unicode::asNamed, "", 0};

// Every form gives the same lines and columns: counted on the file's own line breaks, and by
// characters of the text as it is read.
const Form forms[] = {
    crlf,
    {"LF", "\n", Unicode::asNamed, "", 0},
    {"CR", "\r", Unicode::asNamed, "", 0},
    {"UTF-16LE with a mark", "\r\n", Unicode::utf16WithMark, "", 0},
    {"UTF-8 with a mark", "\r\n", Unicode::utf8WithMark, "", 0},
};

// A form applies to a planted mistake written in code page 932 or as Unicode with a mark.
bool applies(const Form& form, const Planted& planted) {
    // These forms change the line breaks and keep the named encoding, so any mistake can take
    // them.
    if (form.unicode == Unicode::asNamed) return true;
    // A file meant to lack its byte-order mark would be given one by the marked forms, and the
    // mistake would be gone. Those two encodings are therefore left out.
    return planted.encoding == Encoding::cp932 || planted.encoding == Encoding::utf8WithMark;
}

// Expects CR LF in `text` and leaves a lone CR or LF alone. Line and column numbers stay the same,
// as a break is exchanged for exactly one other break.
std::string withBreaks(std::string text, const char* lineBreak) {
    std::string out;
    // Cuts the handled part off the front of its own copy on each turn. What has gone into `out`
    // isn't searched again, so the loop also ends when the new break is CR LF itself.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos; text.erase(0, at + 2))
        out += text.substr(0, at) + lineBreak;
    // What is left has no break in it: the text after the last one, or nothing when the route ends
    // with a break.
    return out + text;
}

// Writes the planted route in the given form, checks it once and gives back findings and path. The
// steps have an order: line breaks, then encoding, then the bytes put in front. The file is called
// route.tdf each time, so a second call in one folder takes the place of the first route. Pictures
// aren't written here; call `writePictures` first, or the route's pictures will be reported as
// missing.
Checked checkIn(const TempFolder& folder, const Planted& planted, const Form& form = crlf) {
    // Done while the text is still UTF-8. In UTF-16LE the pair is 0D 00 0A 00, in which a search
    // for CR LF would find nothing.
    const std::string route = withBreaks(planted.route, form.lineBreak);
    // Stays as it is for UTF-8 without a mark, the one encoding that has no branch below.
    std::string bytes = route;
    // The form is looked at before the mistake's own encoding, so a route named as code page 932
    // is written as marked Unicode when the form says so.
    if (form.unicode == Unicode::utf16WithMark) {
        bytes = "\xFF\xFE" + utf16le(route);
    } else if (form.unicode == Unicode::utf8WithMark) {
        bytes = "\xEF\xBB\xBF" + route;
    } else if (planted.encoding == Encoding::cp932) {
        // Just the route is converted; `before` is code page 932 already, and its lone 0x82 would
        // be no UTF-8 for `cp932` to read.
        bytes = form.before + cp932(route);
    } else if (planted.encoding == Encoding::utf8WithMark) {
        bytes = "\xEF\xBB\xBF" + route;
    } else if (planted.encoding == Encoding::utf16WithoutMark) {
        // The route file's characters are all below U+10000: one unit each.
        bytes = utf16le(route);
    }
    const std::string path = folder.write("route.tdf", bytes);
    CheckRun run;
    // The check goes on counting from these numbers, which lets one small file be the 101st route
    // or pass the record limit without the files before it.
    run.routes = planted.routesBefore;
    run.records = planted.recordsBefore;
    return {checkRouteFile(path.c_str(), "route.tdf", run), path};
}

// The pictures the planted routes name. r.bmp is the good one. x.bmp is left out on purpose, as
// its case needs a picture that isn't there. deep.bmp and wide.bmp are wrong in their headers
// alone: the pixels behind them are still those of a small one-bit picture.
void writePictures(const TempFolder& folder) {
    folder.write("r.bmp", monoBmp({"#.", ".#"}));
    folder.write("bad.bmp", "XX");
    folder.write("deep.bmp", patched(monoBmp({"#."}), 28, 24, 2));
    folder.write("wide.bmp", patched(monoBmp({"#."}), 18, 1000000, 4));
    // 1008 pixels are 126 bytes a row, and 520 rows make 65520 bytes. That is past the 65,505 a
    // record may hold before anything else of the route is added, while the picture itself is
    // valid.
    folder.write("big.bmp", monoBmp(std::vector<std::string>(520, std::string(1008, '#'))));
}

// The ground for the other tests: were the clean route to give a finding, a planted case could
// meet its expectation without its mistake.
TEST(Check, ACleanRouteFileHasNoFindings) {
    TempFolder folder;
    writePictures(folder);
    const Checked checked = checkIn(folder, {"clean", cleanRoute, "", 0, 0});
    EXPECT_EQ(listed(checked.file), "");
}

// Passes when the wanted code stands at the wanted place, as a finding or as a note of one. Extra
// findings are no failure here; the tests that compare whole listings look for those. Its folder
// is new for each call, so cases can't see each other's files.
void expectPlantedFound(const Planted& planted, const Form& form) {
    TempFolder folder;
    writePictures(folder);
    const Checked checked = checkIn(folder, planted, form);
    const auto& findings = checked.file.findings;
    const uint32_t line = planted.line + form.linesBefore;
    // A mistake that follows from another is told as a note of it.
    const std::string* message = nullptr;
    // Code, line and column must all agree. `message` then points into `checked`, which lives to
    // the end of the function.
    for (const Finding& f : findings) {
        if (findingKind(f.code).name == planted.code && f.line == line &&
            f.column == planted.column)
            message = &f.message;
        for (const FindingNote& note : f.related) {
            if (findingKind(note.code).name == planted.code && note.line == line &&
                note.column == planted.column)
                message = &note.message;
        }
        if (message) break;
    }
    // Expected rather than asserted, so that a caller's loop still tries the remaining cases; the
    // pointer is therefore tested again before it is used.
    EXPECT_NE(message, nullptr) << planted.what << " (" << form.what << "): no " << planted.code
                                << " at " << line << ":" << planted.column << " among\n"
                                << listed(checked.file);
    // A message may name a line of the file as planted, which lines before it move.
    if (message != nullptr && form.linesBefore == 0) {
        EXPECT_NE(message->find(planted.messageHolds), std::string::npos)
            << planted.what << " (" << form.what << "): " << *message;
    }
}

// Zeros in front of a count are read as the author means them, up to the 29 characters read.
TEST(Check, ACountWithZerosInFrontHasNothingToSay) {
    // The last count has 28 zeros and a 1, which just fills the 29 characters read. One more zero
    // pushes the 1 out, which is the planted case that expects value-cut at column 33.
    TempFolder folder;
    writePictures(folder);
    for (const std::string& count :
         std::vector<std::string>{"01", "0000000001", "00000000000001", repeated("0", 28) + "1"}) {
        const Checked checked =
            checkIn(folder, {"zeros", replaced(cleanRoute, "駅数=1", "駅数=" + count), "", 0, 0});
        EXPECT_EQ(listed(checked.file), "") << count;
    }
}

// Hour lines as authors write them, rising minutes with notes right after them, blanks, commas or
// full-width blanks between them: nothing to say, however the line is looked at.
TEST(Check, AnHourLineAsMeantHasNothingToSay) {
    // The other side of the hour line mistakes: a check made stricter must still let these
    // through. Among them are a note with nothing in it, a tab, a full-width blank, a value in
    // quotes holding a note, and 23 departures with one-digit minutes.
    TempFolder folder;
    writePictures(folder);
    for (const char* line :
         {"06=05(快速) 15 25(終電)", "06=05, 15,25", "06=5\t15  59", "06=05, 15　25", "06=05() 15",
          "06=\"05 15(a)\"", "06=0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22"}) {
        const Checked checked =
            checkIn(folder, {"as meant", replaced(cleanRoute, "06=05 25", line), "", 0, 0});
        EXPECT_EQ(listed(checked.file), "") << line;
    }
}

// A station listed twice reads its section twice: each finding of that section's values, and
// the second name, are told once.
TEST(Check, ASectionReadTwiceTellsOfItsValuesOnce) {
    TempFolder folder;
    writePictures(folder);
    // The second station adds a line, so the hour line moves from 12 to 13, and 05 in "06=25 05"
    // is at column 7. Both stations read [港] and through it [平日], yet the minute finding must come
    // once.
    const std::string route = replaced(replaced(replaced(cleanRoute, "駅数=1", "駅数=2"),
                                                "駅0001=港\r\n", "駅0001=港\r\n駅0002=港\r\n"),
                                       "06=05 25", "06=25 05");
    const Checked checked = checkIn(folder, {"read twice", route, "", 0, 0});
    EXPECT_EQ(listed(checked.file),
              "6:7 section-named-twice 駅0002 names [港], as 駅0001 on line 5 does, so both read "
              "the one section\n"
              "13:7 minutes-out-of-order minute 05 comes after minute 25, and the handheld shows "
              "the minutes in the order written\n");
}

// A character whose second byte is 0x81, then "@" (0x40): the bytes of a full-width space, but
// no such space.
TEST(Check, ACharacterEndingIn0x81BeforeAnAtSignIsNoFullWidthSpace) {
    TempFolder folder;
    writePictures(folder);
    // "＝" is 81 81 in code page 932 and "@" is 40, so the value ends in 81 81 40. Looking at the
    // last two bytes alone would show 81 40, the full-width space; the value has to be walked by
    // whole characters from its start.
    const Checked checked =
        checkIn(folder, {"＝@", replaced(cleanRoute, "路線名=線", "路線名=線＝@"), "", 0, 0});
    EXPECT_EQ(listed(checked.file), "");
}

// A name holding a character code page 932 lacks is never found, so it is no first of the names
// after it that read the same, "?" for that character.
TEST(Check, ANameNeverFoundIsNoFirstOfALaterName) {
    TempFolder folder;
    writePictures(folder);
    Planted planted{
        "lacking first",
        replaced(cleanRoute, "駅数=1", "駅数=1\r\na🚃=1\r\na?\?=2") + "[x🚃]\r\n[x??]\r\n", "", 0, 0};
    // Code page 932 has no form for 🚃, so the route must be written as Unicode for the character
    // to reach the check at all.
    planted.encoding = Encoding::utf8WithMark;
    const Checked checked = checkIn(folder, planted);
    // Other findings are to be expected, as nothing reads these keys or sections. What must not
    // appear is either kind of duplicate, for the later names would be measured against one that
    // is never found.
    for (const Finding& f : checked.file.findings) {
        EXPECT_NE(f.code, FindingCode::duplicateKey) << listed(checked.file);
        EXPECT_NE(f.code, FindingCode::duplicateSection) << listed(checked.file);
    }
}

// Runs the whole list once for each form that suits it, all against the same expected places. A
// column counted in bytes would pass for ASCII text but fail here, as a kanji takes two bytes in
// code page 932 and in UTF-16, and three in UTF-8.
TEST(Check, FindsEachPlantedMistakeAtItsLineInEveryForm) {
    for (const Form& form : forms) {
        for (const Planted& planted : plantedMistakes()) {
            if (applies(form, planted)) expectPlantedFound(planted, form);
        }
    }
}

// A lead byte at a line's end takes the line break with it as the file is read, joining two
// comment lines: the lines after them are still numbered on the file's own breaks.
TEST(Check, NumbersLinesOnTheFilesBreaksAfterALeadByteAtALinesEnd) {
    const Form joined[] = {
        {"LF", "\n", Unicode::asNamed, ";\x82\n;\n", 2},
        {"CR", "\r", Unicode::asNamed, ";\x82\r;\r", 2},
        {"CR LF", "\r\n", Unicode::asNamed, ";\x82\r\n;\r\n", 2},
    };
    for (const Form& form : joined) {
        for (const Planted& planted : plantedMistakes()) {
            // `checkIn` adds `before` to code page 932 files alone. In another encoding the lines
            // would be moved down in the expectation but not in the file.
            if (planted.encoding == Encoding::cp932) expectPlantedFound(planted, form);
        }
    }
}

// The findings come in the order of the file's lines, and each is inside the file.
TEST(Check, FindingsAreInLineOrderAndInsideTheFile) {
    // Written with CR alone, the third of the forms, so the line count below has to fall back to
    // CR when the file holds no LF.
    for (const Planted& planted : plantedMistakes()) {
        TempFolder folder;
        writePictures(folder);
        const Checked checked = checkIn(folder, planted, forms[2]);
        const std::string text = readFile(checked.routePath);
        // One more than the number of breaks, so the empty line after a final break still counts
        // as inside the file.
        const uint32_t lineCount =
            1 + static_cast<uint32_t>(std::count(
                    text.begin(), text.end(), text.find('\n') != std::string::npos ? '\n' : '\r'));
        // Zero comes before any real place, which lets the first finding pass the order test.
        uint32_t last = 0, lastColumn = 0;
        for (const Finding& f : checked.file.findings) {
            // Equal places are allowed, since one value can have several things wrong with it; a
            // step back in line, or in column on the same line, is not.
            EXPECT_TRUE(f.line > last || (f.line == last && f.column >= lastColumn))
                << planted.what << "\n"
                << listed(checked.file);
            EXPECT_GE(f.line, 1u) << planted.what;
            EXPECT_LE(f.line, lineCount) << planted.what << "\n" << listed(checked.file);
            EXPECT_GE(f.column, 1u) << planted.what;
            last = f.line;
            lastColumn = f.column;
        }
    }
}

// A file that cannot be read is the import's failure row, at its first line.
TEST(Check, AFileThatCannotBeReadIsOneFinding) {
    TempFolder folder;
    // A folder with a route file's name exists but gives no bytes, while missing.tdf doesn't exist
    // at all. Both ways of failing must end in the same finding.
    mkdir(folder.file("folder.tdf").c_str(), 0755);
    for (const std::string name : {"folder.tdf", "missing.tdf"}) {
        CheckRun run;
        const FileFindings file = checkRouteFile(folder.file(name).c_str(), name, run);
        // Asserted, because the lines after it take the first finding without looking.
        ASSERT_EQ(file.findings.size(), 1u) << name;
        EXPECT_EQ(std::string(findingKind(file.findings[0].code).name), "cannot-read");
        EXPECT_EQ(file.findings[0].row, "失敗");
        // A file that couldn't be read uses up none of the routes a run may hold, so it can't push
        // a later file over the limit.
        EXPECT_EQ(run.routes, 0u);
    }
}

// Takes just the path from `checkIn`; `expectRowsCarried` checks the file anew and imports it. It
// begins with an empty registry and a fresh `CheckRun`, so a mistake that depends on routes or
// records before it couldn't arise there, and those cases are passed over.
TEST(Check, CarriesEveryRowOfThePlantedMistakes) {
    for (const Planted& planted : plantedMistakes()) {
        // The registry's counts are the run's own.
        if (planted.routesBefore > 0 || planted.recordsBefore > 0) continue;
        TempFolder folder;
        writePictures(folder);
        expectRowsCarried(checkIn(folder, planted).routePath, planted.what);
    }
}

// A mistake is told once, where it was made; what only follows from it comes as its notes, each
// at its own place, the import's rows among them.
TEST(Check, TellsTheCauseFirstAndItsConsequencesAsNotes) {
    // The listings are whole: a finding too many, a note under another cause or a changed order
    // fails. Notes are the lines set in by two blanks. In the first case 駅救 leaves 駅数 at 0, so
    // 駅0001 lies past the count and neither [港] nor [平日] is reached, and all three are told under
    // the one misspelt key.
    const std::string& c = cleanRoute;
    const struct {
        const char* what;
        std::string route;
        const char* listing;
        Encoding encoding = Encoding::cp932;
    } cases[] = {
        {"a misspelt station count", replaced(c, "駅数=1", "駅救=1"),
         "4:1 key-misspelt 駅救 is never read; did you mean 駅数?\n"
         "  5:1 key-past-count 駅0001 is never read, as 駅数 is 0\n"
         "  6:1 section-unread section [港] is never read, as no station or timetable names it\n"
         "  11:1 section-unread section [平日] is never read, as no station or timetable names "
         "it\n"},
        {"a timetable count below the timetables written",
         replaced(c, "時刻表0001=平日\r\n", "時刻表0001=平日\r\n時刻表0002=休日\r\n") +
             "[休日]\r\n07=10\r\n",
         "8:6 key-past-count 時刻表0002 is never read, as 時刻表数 is 1\n"
         "  10:1 key-past-count 時刻表0002 is never read, as 時刻表数 is 1\n"
         "  14:1 section-unread section [休日] is never read, as no station or timetable names "
         "it\n"},
        {"a timetable count above the timetables written, at the count",
         replaced(c, "時刻表数=1", "時刻表数=2"),
         "8:6 missing-text 時刻表0002 in [港] is missing, though 時刻表数 is 2; the import keeps "
         "an empty text and reports it\n"},
        {"a count read otherwise than written, and the names it asks for",
         replaced(c, "時刻表数=1", "時刻表数=258"),
         "8:6 count-too-large 時刻表数=\"258\" is read as 2 (counts go up to 255)\n"
         "  8:6 missing-text 時刻表0002 in [港] is missing, though 時刻表数 is 2; the import "
         "keeps an empty text and reports it\n"},
        {"a station section forgotten, and what the import reads in it",
         replaced(c, "[港]\r\n駅図=r.bmp\r\n時刻表数=1\r\n時刻表0001=平日\r\n周辺案内数=0\r\n", ""),
         "5:7 section-not-found there is no section [港] for the name that 駅0001 in [路線] "
         "gives\n"
         "  5:7 picture-not-found the picture cannot be opened (駅図 in [港] names no file); the "
         "import keeps an empty picture\n"
         "6:1 section-unread section [平日] is never read, as no station or timetable names it\n"},
        {"a station count above the stations written, and the nameless station's reads",
         replaced(c, "駅数=1", "駅数=2"),
         "4:4 missing-text 駅0002 in [路線] is missing, though 駅数 is 2; the import keeps an "
         "empty text and reports it\n"
         "  1:1 picture-not-found the picture cannot be opened (駅図 in the section without a "
         "name names no file); the import keeps an empty picture\n"},
        {"a station key without its zeros, the name it leaves missing and the sections it "
         "leaves unread",
         replaced(c, "駅0001=港", "駅1=港"),
         "5:1 key-without-zeros 駅1 is never read, as its number needs 4 digits; write 駅0001\n"
         "  1:1 picture-not-found the picture cannot be opened (駅図 in the section without a "
         "name names no file); the import keeps an empty picture\n"
         "  4:4 missing-text 駅0001 in [路線] is missing, though 駅数 is 1; the import keeps an "
         "empty text and reports it\n"
         "  6:1 section-unread section [港] is never read, as no station or timetable names it\n"
         "  11:1 section-unread section [平日] is never read, as no station or timetable names "
         "it\n"},
        {"a note in full-width brackets, and its text read as separators",
         replaced(c, "06=05 25", "06=05（快速） 25"),
         "12:6 full-width-in-hour-line \"（\" is a full-width character; an hour line needs the "
         "ASCII \"(\"\n"
         "  12:7 not-minute-in-hour-line \"快\" is neither a digit, a blank nor a note, so it is "
         "read as a separator\n"},
        {"two sections nothing names, naming each other: the first is the cause",
         c + "[甲]\r\na=乙\r\n[乙]\r\nb=甲\r\n",
         "13:1 section-unread section [甲] is never read, as no station or timetable names it\n"
         "  15:1 section-unread section [乙] is never read, as no station or timetable names it\n"},
        {"a route map too large, at the map", replaced(c, "路線図=r.bmp", "路線図=big.bmp"),
         "3:1 record-too-large the route record of \"線\" is 65533 bytes, but the handheld holds "
         "records of up to 65,505 bytes\n"},
        {"a UTF-8 file without a byte-order mark, and the rows of its misreading", c,
         "1:1 not-cp932 the file is UTF-8 without a byte-order mark, but it is read as code page "
         "932 (Shift-JIS), so \"路線名\" reads as \"霍ｯ邱壼錐\"; save it as Shift-JIS, or as "
         "UTF-8 or UTF-16 with a byte-order mark\n"
         "  1:1 missing-text 路線名 in [路線] is missing (no such section); the import keeps an "
         "empty text and reports it\n"
         "  1:1 picture-not-found the picture cannot be opened (路線図 in [路線] names no file); "
         "the import keeps an empty picture\n",
         Encoding::utf8WithoutMark},
    };
    for (const auto& test : cases) {
        TempFolder folder;
        writePictures(folder);
        Planted planted{test.what, test.route, "", 0, 0};
        planted.encoding = test.encoding;
        const Checked checked = checkIn(folder, planted);
        // The listing comes first as the plain comparison; the call after it then imports the same
        // file to make sure that turning findings into notes has lost none of the import's rows.
        EXPECT_EQ(listed(checked.file), test.listing) << test.what;
        expectRowsCarried(checked.routePath, test.what);
    }
}

// Where the fuzz corpus of the import keeps its inputs: a route file and its pictures in one.
void splitImportInput(const std::string& input, const TempFolder& folder) {
    // The newline in front belongs to the mark, so it is no part of the data before it. Two marks
    // in a row therefore need a newline each to stand for an empty picture; with one newline
    // between them the second is read as picture data.
    const std::string mark = "\n--picture--\n";
    std::string data = input;
    // The first line of such an input is no part of the route, so it goes together with its
    // newline. Without a newline, npos + 1 wraps to 0 and the whole input is kept.
    if (data.compare(0, 6, "#fail ") == 0) data = data.substr(data.find('\n') + 1);
    // When there is no mark this is npos, which makes the route the whole input and skips the loop
    // below.
    size_t end = data.find(mark);
    folder.write("route.tdf", data.substr(0, end));
    // The pictures become p1.bmp, p2.bmp and so on in the order of the input, the names its route
    // has to use. After the eighth the rest is left unread.
    for (int number = 1; end != std::string::npos && number <= 8; ++number) {
        const size_t start = end + mark.size();
        end = data.find(mark, start);
        folder.write(
            "p" + std::to_string(number) + ".bmp",
            data.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
}

TEST(Check, CarriesEveryRowOverTheImportCorpusAndTheSample) {
    // The macro must be a string literal, as it is joined to the path when compiled.
    const std::string corpus = STAVORA_SOURCE_DIR "/tests/fuzz/corpus/import";
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        inputs.push_back(entry.path().string());
    }
    // A directory iterator gives its entries in no fixed order; sorting makes each run go through
    // the inputs alike, so failures come in the same order.
    std::sort(inputs.begin(), inputs.end());
    // An empty folder would let the loop pass without having compared anything.
    ASSERT_FALSE(inputs.empty());
    for (const std::string& input : inputs) {
        TempFolder folder;
        splitImportInput(readFile(input), folder);
        expectRowsCarried(folder.file("route.tdf"), input);
    }
    TempFolder folder;
    expectRowsCarried(copySample(folder), "the sample");
}

// The records a check counts for a route are those the import stores for it: the sample and the
// import's corpus, each checked and then imported alone.
TEST(Check, CountsTheRecordsTheImportStores) {
    const std::string corpus = STAVORA_SOURCE_DIR "/tests/fuzz/corpus/import";
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        inputs.push_back(entry.path().string());
    std::sort(inputs.begin(), inputs.end());
    inputs.push_back("");  // the sample
    size_t imported = 0;
    for (const std::string& input : inputs) {
        TempFolder folder;
        std::string path;
        if (input.empty()) {
            path = copySample(folder);
        } else {
            splitImportInput(readFile(input), folder);
            path = folder.file("route.tdf");
        }
        // A new run for each input, so its count is that of this one file and can be set against a
        // registry holding nothing else.
        CheckRun run;
        checkRouteFile(path.c_str(), "route.tdf", run);
        // Empties the registry of what was there before, or the total would include another
        // route's records.
        registryReleaseAll();
        if (!importRouteFile(path.c_str())) {
            // The import refused the file, so the check must not have counted records for it;
            // otherwise a folder of routes would seem fuller than the database it gives.
            EXPECT_EQ(run.records, 0u) << input;
            continue;
        }
        ++imported;
        EXPECT_EQ(run.records, totalRecordCount()) << input;
        registryReleaseAll();
    }
    // The sample alone would make this 1. More than that shows that the corpus too had files whose
    // counts were compared, not just refused ones.
    EXPECT_GT(imported, 1u);
}

// The file whose records take the database past 65,535 is told, and no file after it.
TEST(Check, TellsOfTooManyRecordsAtTheFileThatPassesThem) {
    TempFolder folder;
    writePictures(folder);
    const std::string path = folder.write("route.tdf", cp932(cleanRoute));
    auto told = [](const FileFindings& file) {
        return std::count_if(file.findings.begin(), file.findings.end(), [](const Finding& f) {
            return f.code == FindingCode::tooManyRecords;
        });
    };
    // One run goes through the first three checks and carries its count along. The first ends at
    // 65531 + 3 = 65534, which with the directory is 65535 and still fits. The second passes the
    // limit and is told. The third finds it passed already and stays silent.
    CheckRun run;
    run.records = 65531;  // with the directory and these three, 65,535
    EXPECT_EQ(told(checkRouteFile(path.c_str(), "route.tdf", run)), 0);
    EXPECT_EQ(run.records, 65534u);
    EXPECT_EQ(told(checkRouteFile(path.c_str(), "route.tdf", run)), 1);
    EXPECT_EQ(told(checkRouteFile(path.c_str(), "route.tdf", run)), 0);
    // A 101st route is not imported, so its records are no part of the database.
    CheckRun full;
    // With 100 routes before it this file is the 101st. Its 3 records would bring 65532 and the
    // directory to 65536, but as the route is refused the limit isn't told and the count stays as
    // it was.
    full.routes = 100;
    full.records = 65532;
    EXPECT_EQ(told(checkRouteFile(path.c_str(), "route.tdf", full)), 0);
    EXPECT_EQ(full.records, 65532u);
}

TEST(Check, TheSampleHasNothingToSay) {
    TempFolder folder;
    CheckRun run;
    const std::string path = copySample(folder);
    EXPECT_EQ(listed(checkRouteFile(path.c_str(), "minato.tdf", run)), "");
    // Shows that the empty listing comes from a route that was checked and counted.
    EXPECT_EQ(run.routes, 1u);
}

// The forms, over findings made by hand: the compilers' line, JSON with and without a row, and
// the SARIF log's rule for each code.
TEST(CheckFormats, WriteEachFindingInEachForm) {
    // The three texts are set into the message of the code in turn, giving "路線名 in [路線] is empty"
    // in the line expected below.
    Finding row = makeFinding(FindingCode::missingText, 3, 7, {"路線名", "[路線]", "is empty"});
    row.hasRow = true;
    row.row = "通知([路線]の路線名に指定された文字列がありません。)";
    const std::vector<FileFindings> files = {
        {"a b/路線.tdf", {row, makeFinding(FindingCode::noteOpen, 12, 2, {})}}};
    // The path is written as it is, blank and kanji included, and the code's name goes in brackets
    // at the end. The row isn't printed in this form.
    EXPECT_EQ(
        formatFindings(FindingFormat::gnu, files, "1.0", ColumnUnit::display),
        "a b/路線.tdf:3:7: warning: 路線名 in [路線] is empty; the import keeps an empty text "
        "and reports it [missing-text]\n"
        "a b/路線.tdf:12:2: warning: \"(\" is not closed, so the rest of the line is the note "
        "[note-open]\n");
    // A file without findings still has to give a complete JSON text, an empty list, for a program
    // that parses the output.
    EXPECT_EQ(formatFindings(FindingFormat::json, {{"x.tdf", {}}}, "1.0", ColumnUnit::character),
              "[]\n");

    // A cause's notes: after it in the compilers' form, its `related` list in JSON, its related
    // locations in SARIF; each with its own columns and its row.
    Finding cause = makeFinding(FindingCode::sectionNotFound, 5, 7, {"港", "a name", ""});
    cause.related.push_back({FindingCode::pictureNotFound, "", 5, 7, Columns{{7, 7, 7, 7}},
                             "the picture cannot be opened", true, "通知(...)"});
    // The four numbers are the column in display, character, byte and UTF-16 units. They differ
    // here so that the output shows which was taken: JSON asked for display gives 3, the
    // compilers' form asked for bytes gives 4, and SARIF gives 2 although display was asked for.
    // The plain column, 1, must not show up.
    cause.related.push_back({FindingCode::sectionUnread, "", 9, 1, Columns{{3, 2, 4, 2}},
                             "section [平日] is never read", false, ""});
    const std::vector<FileFindings> caused = {{"r.tdf", {cause}}};
    EXPECT_EQ(formatFindings(FindingFormat::gnu, caused, "1.0", ColumnUnit::byte),
              "r.tdf:5:7: warning: there is no section [港] for a name [section-not-found]\n"
              "r.tdf:5:7: note: the picture cannot be opened\n"
              "r.tdf:9:4: note: section [平日] is never read\n");
    const nlohmann::json json = nlohmann::json::parse(
        formatFindings(FindingFormat::json, caused, "1.0", ColumnUnit::display));
    // One entry, not three: notes go into their cause's list and are no findings of their own.
    ASSERT_EQ(json.size(), 1u);
    // The second note has no "row" key at all, as it carries no row; an empty one would not
    // compare equal.
    const nlohmann::json expected = {{{"file", "r.tdf"},
                                      {"line", 5},
                                      {"column", 7},
                                      {"message", "the picture cannot be opened"},
                                      {"row", "通知(...)"}},
                                     {{"file", "r.tdf"},
                                      {"line", 9},
                                      {"column", 3},
                                      {"message", "section [平日] is never read"}}};
    EXPECT_EQ(json[0]["related"], expected);
    const nlohmann::json sarif = nlohmann::json::parse(
        formatFindings(FindingFormat::sarif, caused, "1.0", ColumnUnit::display));
    const nlohmann::json& related = sarif["runs"][0]["results"][0]["relatedLocations"];
    ASSERT_EQ(related.size(), 2u);
    // SARIF has its own idea of a column, so the display unit passed in doesn't reach it.
    EXPECT_EQ(related[1]["physicalLocation"]["region"]["startColumn"], 2);
    EXPECT_EQ(related[1]["message"]["text"], "section [平日] is never read");
    EXPECT_EQ(related[0]["properties"]["row"], "通知(...)");
    FindingFormat format;
    EXPECT_TRUE(findingFormatNamed("sarif", format));
    EXPECT_EQ(format, FindingFormat::sarif);
    EXPECT_FALSE(findingFormatNamed("xml", format));
}

// SARIF's artifact URIs: "\\" and "C:" are characters of a POSIX name, a separator and a drive
// on Windows.
TEST(CheckFormats, PathUrisSeparateFoldersAsTheSystemDoes) {
    const struct {
        const char* path;
        PathStyle style;
        const char* uri;
    } cases[] = {
        {"a b/路線.tdf", PathStyle::posix, "a%20b/%E8%B7%AF%E7%B7%9A.tdf"},
        {"a b/路線.tdf", PathStyle::windows, "a%20b/%E8%B7%AF%E7%B7%9A.tdf"},
        {"we\\ird.tdf", PathStyle::posix, "we%5Cird.tdf"},
        {"we\\ird.tdf", PathStyle::windows, "we/ird.tdf"},
        {"C:\\routes\\x.tdf", PathStyle::windows, "file:///C:/routes/x.tdf"},
        {"C:\\routes\\x.tdf", PathStyle::posix, "C%3A%5Croutes%5Cx.tdf"},
        {"/srv/routes/x.tdf", PathStyle::posix, "/srv/routes/x.tdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathUri(c.path, c.style), c.uri) << c.path;
    }
}

// A finding's column counted in every unit over what stands before it on its line: a minute
// after an hour line's note holding the characters of each case, in every encoding that can
// hold them. The line is "06=05(NOTE) 75": eight ASCII characters besides the note.
TEST(CheckColumns, CountEachUnitOverWhatStandsBeforeTheFinding) {
    // The numbers tell what the note alone adds. With the eight characters around it and columns
    // from 1, the minute 75 is at 9 plus that number: for 快速 at display 13, character 11, byte 15
    // and UTF-16 11. Bytes are those of UTF-8 whatever the file is written in, so the code page
    // 932 file gives 15 too.
    const struct {
        const char* what;
        const char* note;                          // UTF-8
        bool cp932;                                // whether code page 932 holds it
        uint32_t display, character, byte, utf16;  // what the note adds in each unit
    } cases[] = {
        {"ASCII", "ab", true, 2, 2, 2, 2},
        {"kanji, two columns wide", "快速", true, 4, 2, 6, 2},
        {"half-width katakana, one column", "ｶｲｿｸ", true, 4, 4, 12, 4},
        {"full-width forms", "Ａ１", true, 4, 2, 6, 2},
        {"Greek, of ambiguous width, one column", "αβ", true, 2, 2, 4, 2},
        // The note starts at column 7: a tab there goes on to column 9, and after "快" (at 9
        // and 10) to column 17.
        {"a tab to the next multiple of eight", "\t", true, 2, 1, 1, 1},
        {"a tab after a wide character", "快\tx", true, 11, 3, 5, 3},
        {"a character beyond U+FFFF", "😀x", false, 3, 2, 5, 3},
        {"a combining accent, no column", "e\u0301", false, 1, 2, 3, 2},
        {"a Latin letter code page 932 lacks", "é", false, 1, 1, 2, 1},
    };
    // The two marked Unicode forms, taken by their place in `forms`; a form put in before them
    // would shift what is tested here.
    const Form unicode[] = {forms[3], forms[4]};
    for (const auto& c : cases) {
        const std::string route =
            replaced(cleanRoute, "06=05 25", std::string("06=05(") + c.note + ") 75");
        std::vector<const Form*> tried;
        // A note with a character the code page lacks is tried in the Unicode forms alone, as it
        // couldn't be written to the file unchanged.
        if (c.cp932) tried.push_back(&crlf);
        for (const Form& form : unicode) tried.push_back(&form);
        for (const Form* form : tried) {
            TempFolder folder;
            writePictures(folder);
            const Checked checked = checkIn(folder, {c.what, route, "", 0, 0}, *form);
            const auto& findings = checked.file.findings;
            // Looked up by its code, since notes such as the one with 😀 have findings of their own
            // that come before the minute's.
            auto minute = std::find_if(findings.begin(), findings.end(), [](const Finding& f) {
                return f.code == FindingCode::minuteOutOfRange;
            });
            ASSERT_NE(minute, findings.end()) << c.what << "\n" << listed(checked.file);
            EXPECT_EQ(minute->line, 12u) << c.what;
            const std::string where = std::string(c.what) + " (" + form->what + ")";
            EXPECT_EQ(findingColumn(*minute, ColumnUnit::display), 9 + c.display) << where;
            EXPECT_EQ(findingColumn(*minute, ColumnUnit::character), 9 + c.character) << where;
            // The plain `column` of a finding is the character count, the unit the planted
            // mistakes are given in.
            EXPECT_EQ(minute->column, 9 + c.character) << where;
            EXPECT_EQ(findingColumn(*minute, ColumnUnit::byte), 9 + c.byte) << where;
            EXPECT_EQ(findingColumn(*minute, ColumnUnit::utf16), 9 + c.utf16) << where;
        }
    }
}

// What Vim and Neovim take from the compilers' form of every finding the table has: their
// default error format with byte columns (--column-unit=byte), and "%v" with display columns,
// plainly and with the severity's letter (as docs/route-files.md sets it).
// Each line must give its file, line, column and the message whole; a colon in a message
// after a quoted name and a number would make them read another file and line instead.
TEST(CheckEditors, VimReadsEveryFindingAtItsPlace) {
    TempFolder folder;
    writePictures(folder);
    std::vector<FileFindings> files;
    CheckRun unused;
    // The one finding no planted mistake gives. It is added here so that the set of codes below
    // can be complete.
    files.push_back(checkRouteFile(folder.file("missing.tdf").c_str(), "名前 missing.tdf", unused));
    std::set<FindingCode> codes;
    const std::vector<Planted> planted = plantedMistakes();
    for (size_t i = 0; i < planted.size(); ++i) {
        Checked checked = checkIn(folder, planted[i]);
        // Each file gets a name of its own, so an entry put down to the wrong file is noticed. The
        // blank and the kanji test that the editor takes the whole name.
        checked.file.file = "路線 " + std::to_string(i) + ".tdf";
        files.push_back(std::move(checked.file));
    }
    // Every line Vim is to read: the findings, and the notes printed after them.
    struct Line {
        std::string file;
        uint32_t line;
        Columns columns;
        std::string severity, message;
    };
    // Filled in the order the compilers' form prints, a finding and then its notes, because the
    // editor's entries are compared with it by position.
    std::vector<Line> all;
    for (const FileFindings& file : files) {
        for (const Finding& f : file.findings) {
            // A finding's printed line ends with its code in brackets, which the editor hands over
            // as part of the message. A note's line has no such ending, so its message goes in as
            // it is.
            all.push_back({file.file, f.line, f.columns, severityName(findingKind(f.code).severity),
                           f.message + " [" + findingKind(f.code).name + "]"});
            codes.insert(f.code);
            for (const FindingNote& note : f.related) {
                all.push_back({file.file, note.line, note.columns, "note", note.message});
                codes.insert(note.code);
            }
        }
    }
    // Both are counts of different codes, so they agree just when the table is covered. Without
    // this a new finding could have a message that the editor misreads, and nobody would know.
    EXPECT_EQ(codes.size(), findingKindCount) << "the planted mistakes miss a finding";

    folder.write("byte.txt", formatFindings(FindingFormat::gnu, files, "1.0", ColumnUnit::byte));
    folder.write("display.txt",
                 formatFindings(FindingFormat::gnu, files, "1.0", ColumnUnit::display));
    // A Lua error would leave Neovim waiting: it is caught and written out instead.
    folder.write("read.lua", R"(
local ok, problem = pcall(function()
  local lists = {}
  for _, list in ipairs({{'byte.txt', nil}, {'display.txt', '%f:%l:%v:%m'},
                         {'display.txt', [[%f:%l:%v:\ %t%*[^:]:\ %m]]}}) do
    if list[2] then vim.o.errorformat = list[2] end
    vim.cmd('cgetfile ' .. list[1])
    local entries = {}
    for _, e in ipairs(vim.fn.getqflist()) do
      table.insert(entries, {file = e.bufnr > 0 and vim.fn.bufname(e.bufnr) or '', line = e.lnum,
                             column = e.col, vcol = e.vcol, valid = e.valid, type = e.type,
                             text = e.text})
    end
    table.insert(lists, entries)
  end
  vim.fn.writefile({vim.fn.json_encode(lists)}, 'read.json')
end)
if not ok then vim.fn.writefile({'problem: ' .. tostring(problem)}, 'read.json') end
vim.cmd('qa!')
)");
    // Runs in the folder, so the script's relative names work. `--clean -u NONE` keeps a user's
    // settings from changing the default error format, and the time limit ends an editor that
    // hangs. Its output goes to nvim.out, shown if the command fails.
    const std::string command = "cd '" + folder.path +
                                "' && timeout 120 nvim --headless --clean -u NONE -c 'luafile "
                                "read.lua' </dev/null >nvim.out 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "nvim (scripts/install-deps.sh native installs it): "
        << readFile(folder.file("nvim.out"));
    const std::string read = readFile(folder.file("read.json"));
    // The script quits in the ordinary way even after a Lua error, so the exit status can't tell;
    // the error's text is in the file instead and would not parse as JSON.
    ASSERT_EQ(read.rfind("problem", 0), std::string::npos) << read;
    const nlohmann::json lists = nlohmann::json::parse(read);
    ASSERT_EQ(lists.size(), 3u);
    // In the order of the script's three readings: byte columns by the default format, then
    // display columns twice. The default has to come first there, as the option, once set, stays
    // for the readings after it.
    const ColumnUnit units[] = {ColumnUnit::byte, ColumnUnit::display, ColumnUnit::display};
    for (size_t l = 0; l < 3; ++l) {
        const nlohmann::json& entries = lists[l];
        // Also a line no format matches gives an entry, so equal sizes show that nothing was lost
        // or split, and `valid` below shows that each line was understood.
        ASSERT_EQ(entries.size(), all.size()) << entries.dump(1);
        for (size_t i = 0; i < all.size(); ++i) {
            const Line& f = all[i];
            const nlohmann::json& e = entries[i];
            const std::string& severity = f.severity;
            const std::string& message = f.message;
            // The third format alone takes the severity's letter by itself. In the other two the
            // message starts right after the column's colon, so the text keeps " warning: " or the
            // like in front and the type stays empty.
            const bool typed = l == 2;
            EXPECT_EQ(e["valid"], 1) << e.dump();
            EXPECT_EQ(e["file"], f.file) << e.dump();
            EXPECT_EQ(e["line"], f.line) << e.dump();
            EXPECT_EQ(e["column"], f.columns.in[static_cast<size_t>(units[l])]) << e.dump();
            // Set when the column came in by "%v", which tells the editor to count screen columns
            // instead of bytes.
            EXPECT_EQ(e["vcol"], units[l] == ColumnUnit::display ? 1 : 0) << e.dump();
            EXPECT_EQ(e["text"], typed ? message : " " + severity + ": " + message) << e.dump();
            EXPECT_EQ(e["type"], typed ? severity.substr(0, 1) : "") << e.dump();
        }
    }
}

// Each finding of the table has a planted mistake (a file that cannot be read has a test of its
// own).
TEST(Check, EveryFindingHasAPlantedMistake) {
    // Put in beforehand, as the planted files can all be read and so can't give this code.
    std::set<std::string> planted = {"cannot-read"};
    for (const Planted& p : plantedMistakes()) planted.insert(p.code);
    for (size_t i = 0; i < findingKindCount; ++i) {
        EXPECT_EQ(planted.count(findingKinds[i].name), 1u) << findingKinds[i].name;
    }
}

// Every code is named once, and the table is in the order of its codes.
TEST(CheckFormats, EveryCodeHasOneEntry) {
    // A finding's place in the table must equal the number of its code, so a new code goes to the
    // same position in the enum and in the table. `insert` gives false in `second` for a name
    // already there, which catches two codes sharing one.
    std::set<std::string> names;
    for (size_t i = 0; i < findingKindCount; ++i) {
        EXPECT_EQ(static_cast<size_t>(findingKinds[i].code), i) << findingKinds[i].name;
        EXPECT_TRUE(names.insert(findingKinds[i].name).second) << findingKinds[i].name;
    }
}

}  // namespace
