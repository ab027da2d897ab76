// The POSIX profile reader against what the Windows profile functions return for the same bytes
// (the cases were checked under Wine's kernel32 in a code page 932 locale).
#include "profile/profile.h"

#include <cstring>

#include "profile/profile_index.h"
#include "tests/support.h"
#include "tests/unicode_text.h"

namespace {

struct Lookup {
    const char* file;  // the profile file's bytes
    const char* section;
    const char* key;
    std::string value;  // expected GetPrivateProfileStringA result, buffer of 259
};

std::string lookup(const std::string& file, const char* section, const char* key,
                   size_t size = profileBufferSize) {
    ProfileIndex index;
    buildProfileIndex(reinterpret_cast<const unsigned char*>(file.data()), file.size(), index);
    std::vector<char> out(size, '\x55');
    ProfileCursor cursor;
    size_t length = lookupProfileString(index, cursor, section, key, out.data(), out.size());
    EXPECT_EQ(length, std::strlen(out.data()));
    return std::string(out.data());
}

uint32_t lookupInt(const std::string& file, const char* key, uint32_t fallback = 0) {
    ProfileIndex index;
    buildProfileIndex(reinterpret_cast<const unsigned char*>(file.data()), file.size(), index);
    ProfileCursor cursor;
    return lookupProfileInt(index, cursor, "s", key, fallback);
}

TEST(Profile, ReadsValuesAsTheWindowsProfileFunctionsDo) {
    const Lookup cases[] = {
        // Line ends: LF, CRLF, CR alone, mixed; last line without a break.
        {"[s]\nk=v\nk2=w", "s", "k2", "w"},
        {"[s]\r\nk=v\r\nk2=w\r\n", "s", "k2", "w"},
        {"[s]\rk=v\rk2=w\r", "s", "k2", "w"},
        {"[s]\n\rk=v\r\r\nk2=w", "s", "k", "v"},
        // Blanks (tab, VT, FF, Ctrl-Z, space) trimmed around names and values, kept inside.
        {"[s]\n \t k \t = \t v  v \t \n", "s", "k", "v  v"},
        {"[s]\nk=\x0B\x0Cv\x1A\n", "s", "k", "v"},
        {"[s]\nk=v\x1Ax\n", "s", "k", "v\x1Ax"},
        {"[s]\nk=\x01v\n", "s", "k", "\x01v"},
        {"[ abc ]\nk=1\n", "abc", "k", "1"},
        {"[ abc ]\nk=1\n", "  abc  ", " k ", "1"},
        {"[ j k ]\nk=1\n", "j  k", "k", ""},
        {"  [def]\nk=1\n", "def", "k", "1"},
        // The full-width blank is a character, not a blank.
        {"[s]\nk=\x81\x40v\x81\x40\n", "s", "k", "\x81\x40v\x81\x40"},
        {"[\x81\x40s]\nk=1\n", "s", "k", ""},
        // Section headers: up to the last "]"; a "[" without "]" is ignored; keys before any
        // section belong to the section without a name.
        {"[a]b]\nk=1\n", "a]b", "k", "1"},
        {"[a]b]\nk=1\n", "a", "k", ""},
        {"[s]x=1\nk=2\n", "s", "x", ""},
        {"[s]\nk=1\n[abc\nk2=2\n", "s", "k2", "2"},
        {"k=0\n[s]\nk=1\n", "", "k", "0"},
        {"k=0\n[]\nk2=1\n", "", "k2", ""},
        // Keys: first "=" splits; no inline comments; ";" starts an ordinary key.
        {"[s]\na=b=c\n", "s", "a", "b=c"},
        {"[s]\nk=v ;comment\n", "s", "k", "v ;comment"},
        {"[s]\n;c=1\n", "s", ";c", "1"},
        // First matching key and first matching section win; a key without "=" stops the search.
        {"[s]\nk=1\nk=2\nK=3\n", "s", "k", "1"},
        {"[s]\nk=1\n[S]\nk2=2\n", "s", "k2", ""},
        {"[s]\nnoval\nnoval=later\n", "s", "noval", ""},
        {"[s]\nnoval=first\nnoval\n", "s", "noval", "first"},
        // Quotes: a matching pair is removed.
        {"[s]\nk='x'\n", "s", "k", "x"},
        {"[s]\nk=\"x\"\n", "s", "k", "x"},
        {"[s]\nk=\"x'\n", "s", "k", "\"x'"},
        {"[s]\nk=\"\n", "s", "k", "\""},
        {"[s]\nk=\"\"\n", "s", "k", ""},
        {"[s]\nk=\"abc\n", "s", "k", "\"abc"},
        {"[s]\nk=  \" a b \"  \n", "s", "k", " a b "},
        {"[s]\nk=\"a\"b\"\n", "s", "k", "a\"b"},
        {"[s]\nk=x\"y\"\n", "s", "k", "x\"y\""},
        // Names ignore the case of ASCII letters only: full-width letters (Ａ/ａ) and a
        // double-byte character whose second byte looks like a letter (ア 83 41, ャ 83 61) differ.
        {"[SeC]\nKeY=1\n", "sEc", "kEy", "1"},
        {"[\x82\x60]\nk=1\n", "\x82\x81", "k", ""},
        {"[s]\n\x83\x41=1\n", "s", "\x83\x61", ""},
        {"[s]\n\x95\x5C=1\n", "s", "\x95\x5C", "1"},
        // Names that differ only where bit 5 of a byte differs, yet are not equal, stay apart.
        {"[s]\n\x83\x41=1\n\x83\x61=2\n", "s", "\x83\x61", "2"},
        {"[@]\nk=1\n[`]\nk=2\n", "`", "k", "2"},
        // A lead byte takes the next byte with it even when it is a line break; a pair that is
        // no character reads as the middle dot.
        {"[s]\nk=ab\x82\nk2=x\n", "s", "k", "ab\x81\x45k2=x"},
        {"[s]\nk=ab\x82", "s", "k", "ab\x81\x45"},
        // Missing section or key: the empty default.
        {"[s]\nk=1\n", "t", "k", ""},
        {"", "s", "k", ""},
    };
    for (const Lookup& c : cases) {
        const std::string file = c.file;
        EXPECT_EQ(lookup(file, c.section, c.key), c.value)
            << "file " << ::testing::PrintToString(file) << " [" << c.section << "] " << c.key;
    }
    // A zero byte ends a name or a value, not a line.
    const std::string withZero("[s]\nk=ab\0cd\nn\0m=2\nk2=x\n", 24);
    EXPECT_EQ(lookup(withZero, "s", "k"), "ab");
    EXPECT_EQ(lookup(withZero, "s", "n"), "2");
    EXPECT_EQ(lookup(withZero, "s", "k2"), "x");
    // A lead byte before a zero byte becomes the dot and the zero stays, ending the value; the
    // pairs after it still read as pairs, good or not.
    const std::string leadBeforeZero("[s]\nk=a\x82\0b\nj=\x82\x0A\x82\xA0\n\x83\x41=1\n", 23);
    EXPECT_EQ(lookup(leadBeforeZero, "s", "k"), "a\x81\x45");
    EXPECT_EQ(lookup(leadBeforeZero, "s", "j"), "\x81\x45\x82\xA0");
    EXPECT_EQ(lookup(leadBeforeZero, "s", "\x83\x41"), "1");
}

// One index asked in turn with one cursor, as an import asks: each look-up starts from the
// section and key the last one found, which must not let a later section or key of the same name
// win. Every answer equals the one a fresh cursor gets, and so does the answer of a cursor that
// points anywhere (left by another file, or past the end).
TEST(Profile, LooksUpInTurnAsWhenEachLookUpStandsAlone) {
    const std::string file =
        "[s]\n01=a\n02=b\n01=dup\n03=c\n[t]\n01=t1\n[s]\n04=late\n[S]\n01=upper\n[t]\n02=t2\n";
    ProfileIndex index;
    buildProfileIndex(reinterpret_cast<const unsigned char*>(file.data()), file.size(), index);
    const struct {
        const char *section, *key, *value;
    } asked[] = {
        {"s", "01", "a"}, {"s", "02", "b"}, {"s", "01", "a"},  {"s", "03", "c"}, {"t", "01", "t1"},
        {"s", "04", ""},  {"S", "01", "a"}, {"t", "02", ""},   {"s", "03", "c"}, {"s", "x", ""},
        {"s", "02", "b"}, {"u", "01", ""},  {"t", "01", "t1"}, {"s", "01", "a"}, {"s", "01", "a"},
    };
    ProfileCursor cursor;
    for (const auto& a : asked) {
        char out[profileBufferSize];
        lookupProfileString(index, cursor, a.section, a.key, out, sizeof out);
        EXPECT_STREQ(out, a.value) << "[" << a.section << "] " << a.key;
    }
    // Cursors on every section and key of the file, on the later duplicates among them, and
    // beyond both arrays.
    for (ProfileEntry section = 0; section <= index.sections.size() + 1; ++section) {
        for (ProfileEntry key = 0; key <= index.keys.size() + 1; ++key) {
            for (const auto& a : asked) {
                ProfileCursor anywhere{section, key};
                char out[profileBufferSize];
                lookupProfileString(index, anywhere, a.section, a.key, out, sizeof out);
                EXPECT_STREQ(out, a.value) << "[" << a.section << "] " << a.key << " from cursor "
                                           << section << "/" << key;
            }
        }
    }
}

// Values longer than the buffer are cut to 258 bytes without splitting a character; a quoted
// value loses its closing quote only when the whole of it fits (counted in characters).
TEST(Profile, CutsLongValuesLikeTheSystem) {
    auto file = [](const std::string& value) { return "[s]\nk=" + value + "\n"; };
    const std::string x258(258, 'x');
    EXPECT_EQ(lookup(file(std::string(258, 'a')), "s", "k"), std::string(258, 'a'));
    EXPECT_EQ(lookup(file(std::string(300, 'a')), "s", "k"), std::string(258, 'a'));
    std::string dbcs;
    for (int i = 0; i < 200; ++i) dbcs += "\x82\xA0";
    EXPECT_EQ(lookup(file("A" + dbcs), "s", "k"), "A" + dbcs.substr(0, 256));
    EXPECT_EQ(lookup(file(dbcs), "s", "k"), dbcs.substr(0, 258));
    EXPECT_EQ(lookup(file("AB" + dbcs), "s", "k"), "AB" + dbcs.substr(0, 256));

    const struct {
        size_t content;   // bytes between the quotes, the last one a "Z"
        size_t expected;  // bytes returned
        bool keepsZ;
    } quoted[] = {{256, 256, true},
                  {257, 257, true},
                  {258, 257, false},
                  {259, 258, false},
                  {262, 258, false}};
    for (const auto& q : quoted) {
        std::string content = std::string(q.content - 1, 'x') + "Z";
        std::string got = lookup(file("\"" + content + "\""), "s", "k");
        EXPECT_EQ(got.size(), q.expected) << q.content;
        EXPECT_EQ(got.back() == 'Z', q.keepsZ) << q.content;
    }
    // Small buffers: size - 1 bytes at most, whole characters only.
    EXPECT_EQ(lookup(file("0123456789"), "s", "k", 5), "0123");
    EXPECT_EQ(lookup(file("\x82\xA0\x82\xA2\x82\xA4"), "s", "k", 4), "\x82\xA0");
    EXPECT_EQ(lookup(file("\"0123456789\""), "s", "k", 11), std::string("012345678"));
}

TEST(Profile, ReadsIntegersLikeTheSystem) {
    const struct {
        const char* value;
        uint32_t expected;
    } cases[] = {
        {"12", 12},
        {" 12", 12},
        {"-1", 4294967295u},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"0x1A", 26},
        {"0X1A", 0},
        {"0b101", 5},
        {"0o17", 15},
        {"010", 10},
        {"1e3", 1},
        {"4294967296", 0},
        {"4294967297", 1},
        {"99999999999", 1215752191u},
        {"\"42\"", 42},
        {"'42'", 42},
        {"\"-3\"", 4294967293u},
        {"\"42", 0},
        {"- 5", 0},
        {"-0x10", 4294967280u},
        {"\x82\x50\x82\x51", 0},
        {"1\x82\x50", 1},
        {"1234567890123456789012345678901234567890", 1849262357u},
        {"0000000000000000000000000000000000000042", 0},
        {"300", 300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lookupInt(std::string("[s]\nk=") + c.value + "\n", "k"), c.expected) << c.value;
    }
    EXPECT_EQ(lookupInt("[s]\nk=\n", "k", 7), 7u);
    EXPECT_EQ(lookupInt("[s]\nk\n", "k", 7), 7u);
    EXPECT_EQ(lookupInt("[s]\n", "k", 7), 7u);
}

TEST(Profile, HonoursByteOrderMarks) {
    // 値 under section 名 and key 鍵, written in UTF-16LE, UTF-16BE and UTF-8.
    const std::string le("\xFF\xFE[\0\x0D\x54]\0\n\0\x75\x93=\0\x24\x50\n\0", 18);
    std::string be;
    for (size_t i = 0; i < le.size(); i += 2) be += std::string{le[i + 1], le[i]};
    const std::string u8 = "\xEF\xBB\xBF[名]\n鍵=値\n";
    for (const std::string& file : {le, be, u8}) {
        EXPECT_EQ(lookup(file, cp932("名").c_str(), cp932("鍵").c_str()), cp932("値"));
    }
    // Without a mark, UTF-8 bytes are code page 932 bytes like any others.
    EXPECT_EQ(lookup("[s]\nk=\xE5\x80\xA4\n", "s", "k"), "\xE5\x80\xA4");
}

// Code page 932's duplicate codes read as the system reads them, through Unicode: a character
// with two codes comes back as the one the way back prefers, in values and in the names of
// sections and keys, whichever code the file or the look-up was written with.
TEST(Profile, FoldsDuplicateCodesAsTheSystemDoes) {
    const Lookup cases[] = {
        // Values: 髙 (NEC-selected IBM extension to IBM), ≒ (NEC row 13 to JIS), a code that
        // is no character (to "・"), and codes that stay.
        {"[s]\nk=\xEE\xE0\n", "s", "k", "\xFB\xFC"},
        {"[s]\nk=a\x87\x90"
         "b\n",
         "s", "k",
         "a\x81\xE0"
         "b"},
        {"[s]\nk=\x85\x40\n", "s", "k", "\x81\x45"},
        {"[s]\nk=\"\xFA\x58\"\n", "s", "k", "\x87\x8A"},
        {"[s]\nk=\xFB\xFC\x81\xE0\x88\x9F\n", "s", "k", "\xFB\xFC\x81\xE0\x88\x9F"},
        // A section written with one code is found by either.
        {"[\xEE\xE0]\nk=1\n", "\xFB\xFC", "k", "1"},
        {"[\xEE\xE0]\nk=1\n", "\xEE\xE0", "k", "1"},
        {"[\xFB\xFC]\nk=1\n", "\xEE\xE0", "k", "1"},
        {"[\xEE\xE0]\nk=1\n", "  \xEE\xE0  ", "k", "1"},
        // So is a key.
        {"[s]\n\x87\x90=1\n", "s", "\x81\xE0", "1"},
        {"[s]\n\x81\xE0=1\n", "s", "\x87\x90", "1"},
        {"[s]\n\x85\x40=1\n", "s", "\x86\x50", "1"},
        // Two sections of one name once folded: only the first is searched.
        {"[\xEE\xE0]\nk=first\n[\xFB\xFC]\nj=second\n", "\xFB\xFC", "k", "first"},
        {"[\xEE\xE0]\nk=first\n[\xFB\xFC]\nj=second\n", "\xFB\xFC", "j", ""},
        // Longer names, ASCII case ignored, the code across the end of the first eight bytes.
        {"[Station\xEE\xE0Name]\nKey\x87\x90Longer=1\n", "STATION\xFB\xFCname", "key\x81\xE0longer",
         "1"},
        {"[Station\xFB\xFCName]\nKey\x81\xE0Longer=1\n", "station\xEE\xE0NAME", "KEY\x87\x90LONGER",
         "1"},
        // A code that does not fold is not found by a near one.
        {"[\xFB\xFC]\nk=1\n", "\xFB\xFB", "k", ""},
        // Unicode files: each character as the code it comes back as; found by either code.
        {"\xEF\xBB\xBF[s]\nk=\xE9\xAB\x99\xE2\x89\x92\xE3\x88\xB1\n", "s", "k",
         "\xFB\xFC\x81\xE0\x87\x8A"},  // 髙≒㈱
        {"\xEF\xBB\xBF[\xE9\xAB\x99]\n\xE2\x89\x92=1\n", "\xEE\xE0", "\x87\x90", "1"},
        {"\xEF\xBB\xBF[\xE9\xAB\x99]\n\xE2\x89\x92=1\n", "\xFB\xFC", "\x81\xE0", "1"},
    };
    for (const Lookup& c : cases) {
        EXPECT_EQ(lookup(c.file, c.section, c.key), c.value)
            << "[" << c.section << "] " << c.key << " in " << c.file;
    }
}

std::string repeated(const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// Characters code page 932 lacks, in a file with a byte-order mark: every UTF-16 code unit of
// them reads as one "?", so a character beyond the basic plane (two units) reads as "??"; and a
// name that held one is never found, not even by its "?" form, as the system compares names in
// Unicode. Each case is read in UTF-16LE, UTF-16BE and UTF-8.
TEST(Profile, ReadsUnicodeFilesAsTheSystemDoes) {
    const std::u16string file = unicodeSample();
    const struct {
        std::string section;  // code page 932
        const char* key;
        size_t size;
        std::string value;  // code page 932
    } cases[] = {
        {cp932("駅??"), "k", profileBufferSize, "question marks"},
        {cp932("駅????"), "k", profileBufferSize, ""},
        {"?", "k", profileBufferSize, ""},
        {"e", "k", profileBufferSize, ""},
        {"s", "v", profileBufferSize, "a??b"},
        {"s", "blanks", profileBufferSize, "??"},
        {"s", "quoted", profileBufferSize, "??"},
        {"s", "k??", profileBufferSize, "question key"},
        {"s", "k????", profileBufferSize, ""},
        {"s", "wave", profileBufferSize, cp932("?～")},
        {"s", "bytes", profileBufferSize, "\x80\xA0\xF0\x40"},
        {"\x80\xF0\x40", "k", profileBufferSize, "own characters"},
        // Where the system takes a near character (best fit), this reader takes "?".
        {"s", "bestfit", profileBufferSize, "???"},
        // 258 bytes at most, counted after the 258 units the system keeps.
        {"long", "emoji129", profileBufferSize, std::string(258, '?')},
        {"long", "emoji130", profileBufferSize, std::string(258, '?')},
        {"long", "split", profileBufferSize, "a" + std::string(257, '?')},
        {"long", "kanji128", profileBufferSize, repeated(cp932("港"), 128) + "??"},
        {"long", "kanji129", profileBufferSize, repeated(cp932("港"), 129)},
        {"s", "short", 5, cp932("港??")},
        {"s", "short", 4, cp932("港?")},
        {"s", "short", 3, cp932("港")},
    };
    for (Encoding encoding : {Encoding::utf16le, Encoding::utf16be, Encoding::utf8}) {
        const std::string bytes = unicodeFile(file, encoding);
        for (const auto& c : cases) {
            EXPECT_EQ(lookup(bytes, c.section.c_str(), c.key, c.size), c.value)
                << "encoding " << static_cast<int>(encoding) << " [" << c.section << "] " << c.key
                << " buffer " << c.size;
        }
    }
}

// Broken Unicode text reads as the system reads it: U+FFFD ("?") for what is no character.
TEST(Profile, ReadsBrokenUnicodeAsTheSystemDoes) {
    const struct {
        std::string file;  // the bytes after "k=a" in section [s]
        std::string value;
    } utf8Cases[] = {
        {"\x80"
         "b",
         "a?b"},  // a byte that starts no sequence
        {"\xC0\x80"
         "b",
         "a??b"},  // an overlong lead, then a lone trail byte
        {"\xE3\x81"
         "b",
         "a?b"},  // a sequence cut short: one "?"
        {"\xE3\x81\xC2"
         "b",
         "a??b"},  // ... and a lead cut by the next
        {"\xED\xA0\x80"
         "b",
         "a??b"},  // a surrogate: lead and second byte, then the third
        {"\xE0\x80\x80"
         "b",
         "a??b"},  // overlong
        {"\xF0\x80\x80\x80"
         "b",
         "a???b"},  // overlong
        {"\xF4\x90\x80\x80"
         "b",
         "a???b"},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80"
         "b",
         "a????b"},  // no lead byte at all
        {"\xF0\x9F\x9A\x89"
         "b",
         "a??b"},  // 🚉: two units
        {"\xC2\x80"
         "b",
         "a\x80"
         "b"},               // U+0080 is the byte 0x80
        {"\xE3\x41", "a?"},  // longer than the rest of the file: all of it
        {"\xC2\x41", "a?A"},
    };
    for (const auto& c : utf8Cases) {
        EXPECT_EQ(lookup("\xEF\xBB\xBF[s]\r\nk=a" + c.file, "s", "k"), c.value)
            << ::testing::PrintToString(c.file);
    }
    const std::string le("\xFF\xFE[\0s\0]\0\n\0k\0=\0a\0", 16);
    EXPECT_EQ(lookup(le + std::string("\x00\xD8"
                                      "b\0",
                                      4),
                     "s", "k"),
              "a?b");  // a lone surrogate
    EXPECT_EQ(lookup(le + std::string("\x00\xDC", 2), "s", "k"), "a?");
    EXPECT_EQ(lookup(le + "b", "s", "k"), "a?");  // an odd last byte
}

// The reader answers look-ups from an index: many thousand keys cost one pass, and every key is
// found.
TEST(Profile, IndexesLargeFiles) {
    std::string file;
    for (int s = 0; s < 200; ++s) {
        file += "[section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 100; ++k) {
            file += "KEY" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\r\n";
        }
    }
    ProfileIndex index;
    buildProfileIndex(reinterpret_cast<const unsigned char*>(file.data()), file.size(), index);
    ProfileCursor cursor;
    for (int s = 0; s < 200; s += 7) {
        for (int k = 0; k < 100; k += 3) {
            std::string section = "SECTION" + std::to_string(s), key = "key" + std::to_string(k);
            EXPECT_EQ(lookupProfileInt(index, cursor, section.c_str(), key.c_str(), 0),
                      static_cast<uint32_t>(s * 1000 + k));
        }
    }
    EXPECT_EQ(lookupProfileInt(index, cursor, "section1", "key100", 9), 9u);
}

}  // namespace

namespace {

// Each key's and section's place, as editors number lines (by LF; in a file without LF, by CR)
// and count columns (characters, a double-byte one as one), and where a look-up lands.
TEST(ProfileLines, KeepEachKeyAndSectionsLineAndColumn) {
    const struct {
        const char* what;
        std::string file;
        const char* key;  // in section "s"
        uint32_t line, column;
        uint32_t sectionLine, sectionColumn;
    } cases[] = {
        {"CR LF", "[s]\r\na=1\r\n\r\n  b=2\r\n", "b", 4, 3, 1, 1},
        {"LF, a blank and a tab before the header", "x=0\n \t[s]\na=1\n", "a", 3, 1, 2, 3},
        {"a CR alone inside an LF file is no line break", "[s]\na=\x8A\xBF\rb=2\nc=3\n", "b", 2, 5,
         1, 1},
        {"the line after such a CR", "[s]\na=\x8A\xBF\rb=2\nc=3\n", "c", 3, 1, 1, 1},
        {"a file of CR alone", "[s]\ra=1\r\rb=2\r", "b", 4, 1, 1, 1},
        {"a key without \"=\"", "[s]\n\n  b\n", "b", 3, 3, 1, 1},
        // A lead byte at a line's end takes the line break with it when decoded: the lines
        // are still counted on the file's breaks.
        {"after a lead byte at a line's end, LF", "[s]\na=\x82\nb=2\nc=3\n", "c", 4, 1, 1, 1},
        {"after a lead byte at a line's end, CR", "[s]\ra=\x82\rb=2\rc=3\r", "c", 4, 1, 1, 1},
        // A lead byte at the file's end has the file decoded a character at a time.
        {"the same, decoded a character at a time", "[s]\na=\x82\nb=2\nc=3\n\x82", "c", 4, 1, 1, 1},
        {"a section after such a line, CR", "x=\x82\r\r[s]\rc=3\r", "c", 4, 1, 3, 1},
        {"a lead byte that takes the CR of a CR LF", "[s]\r\na=\x82\r\nc=3\r\n", "c", 3, 1, 1, 1},
    };
    for (const auto& c : cases) {
        ProfileIndex index;
        buildProfileIndex(reinterpret_cast<const unsigned char*>(c.file.data()), c.file.size(),
                          index);
        ProfileCursor cursor;
        const ProfilePlace place = findProfilePlace(index, cursor, "s", c.key);
        ASSERT_NE(place.key, profileNotFound) << c.what;
        ASSERT_NE(place.section, profileNotFound) << c.what;
        EXPECT_EQ(index.keys[place.key].at.line, c.line) << c.what;
        EXPECT_EQ(index.keys[place.key].at.column, c.column) << c.what;
        EXPECT_EQ(index.sections[place.section].at.line, c.sectionLine) << c.what;
        EXPECT_EQ(index.sections[place.section].at.column, c.sectionColumn) << c.what;
        // The place's answer is the look-up's.
        char atPlace[profileBufferSize], looked[profileBufferSize];
        ProfileCursor fresh;
        profileStringAt(index, place.key, atPlace, sizeof atPlace);
        lookupProfileString(index, fresh, "s", c.key, looked, sizeof looked);
        EXPECT_STREQ(atPlace, looked) << c.what;
    }
    ProfileIndex index;
    const std::string file = "[s]\na=1\n";
    buildProfileIndex(reinterpret_cast<const unsigned char*>(file.data()), file.size(), index);
    ProfileCursor cursor;
    const ProfilePlace noKey = findProfilePlace(index, cursor, "S", "b");
    EXPECT_EQ(noKey.section, 1u);
    EXPECT_EQ(noKey.key, profileNotFound);
    EXPECT_EQ(findProfilePlace(index, cursor, "t", "a").section, profileNotFound);
}

}  // namespace

namespace {

ProfileIndex indexOf(const std::string& file) {
    ProfileIndex index;
    buildProfileIndex(reinterpret_cast<const unsigned char*>(file.data()), file.size(), index);
    return index;
}

// A place inside a value, as check points at a minute of an hour line: counted on the file's
// line breaks, whatever decoding joined.
TEST(ProfileLines, PlaceAnOffsetOnTheFilesOwnLines) {
    const struct {
        const char* what;
        std::string file;
        const char* needle;  // the text whose first byte is looked for
        uint32_t line, column;
    } cases[] = {
        {"CR LF", "[s]\r\nk=05 75\r\n", "75", 2, 6},
        {"LF", "[s]\nk=05 75\n", "75", 2, 6},
        {"CR", "[s]\rk=05 75\r", "75", 2, 6},
        {"a joined LF", "[s]\nk=\x82\n05 75\n", "75", 3, 4},
        {"a joined CR", "[s]\rk=\x82\r05 75\r", "75", 3, 4},
        {"a lone CR in an LF file", "[s]\nk=\x8A\xBF\r05 75\n", "75", 2, 8},
        {"a double-byte character is one column", "[s]\nk=\x8A\xBF 75\n", "75", 2, 5},
    };
    for (const auto& c : cases) {
        const ProfileIndex index = indexOf(c.file);
        const size_t offset = index.text.find(c.needle);
        ASSERT_NE(offset, CoreString::npos) << c.what;
        const ProfileLine at = profileTextPlace(index, offset);
        EXPECT_EQ(at.line, c.line) << c.what;
        EXPECT_EQ(at.column, c.column) << c.what;
    }
}

// Lines that look like headers and start no section, as the one pass meets them, in every
// form of line break.
TEST(ProfileLines, RecordTheHeaderLinesThatStartNoSection) {
    const struct {
        const char* what;
        std::string file;
        ProfileSkippedKind kind;
        uint32_t section;  // the section the line is in
        uint32_t line, column;
    } cases[] = {
        {"unclosed, CR LF", "[a]\r\n  [b\r\nk=1\r\n", ProfileSkippedKind::unclosed, 1, 2, 3},
        {"unclosed, LF", "[a]\n  [b\nk=1\n", ProfileSkippedKind::unclosed, 1, 2, 3},
        {"unclosed, CR", "[a]\r  [b\rk=1\r", ProfileSkippedKind::unclosed, 1, 2, 3},
        {"unclosed before any section, CR", "\r[b\r[a]\r", ProfileSkippedKind::unclosed, 0, 2, 1},
        {"text after, CR LF", "k=1\r\n[a] x\r\n", ProfileSkippedKind::textAfterHeader, 1, 2, 5},
        {"text after, LF", "k=1\n[a] x\n", ProfileSkippedKind::textAfterHeader, 1, 2, 5},
        {"text after, CR", "k=1\r[a] x\r", ProfileSkippedKind::textAfterHeader, 1, 2, 5},
        {"text after, after a joined LF", "k=\x82\n\n[a]]x\n", ProfileSkippedKind::textAfterHeader,
         1, 3, 5},
        {"a \"]\" that is a trail byte closes nothing", "[a\x81]\n", ProfileSkippedKind::unclosed,
         0, 1, 1},
    };
    for (const auto& c : cases) {
        const ProfileIndex index = indexOf(c.file);
        ASSERT_EQ(index.skipped.size(), 1u) << c.what;
        const ProfileSkipped& skipped = index.skipped[0];
        EXPECT_EQ(skipped.kind, c.kind) << c.what;
        EXPECT_EQ(skipped.section, c.section) << c.what;
        EXPECT_EQ(skipped.at.line, c.line) << c.what;
        EXPECT_EQ(skipped.at.column, c.column) << c.what;
    }
    // A line that is a header, keys and blank lines are not skipped; nor is a "[" that a joined
    // break puts inside a key's line ("k=・[a] x" is one line of the text).
    EXPECT_TRUE(indexOf("[a]\r\r k = 1 \r[b] \r\t\r").skipped.empty());
    EXPECT_TRUE(indexOf("k=\x82\r[a] x\r").skipped.empty());
}

}  // namespace
