// The portable profile reader (what the POSIX build reads route files with) against kernel32's
// GetPrivateProfileStringA / GetPrivateProfileIntA under Wine, on a corpus of awkward profile
// files. Wine is the reference: none of the cases below is one that Wine's own test suite marks
// as a known difference from Windows (todo_wine). The buffers are zero-filled first, as the
// program's own look-ups do, and compared whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cp932/characters.h"
#include "cp932/fold.h"
#include "profile/profile_index.h"
#include "tests/unicode_text.h"
#include "tests/win/win_support.h"

namespace {

struct Lookup {
    std::string section;
    std::string key;
    DWORD bufferSize;  // the string buffer; the integer look-ups ignore it
};

struct ProfileCase {
    const char* name;
    std::string bytes;  // the file; empty with `missingFile` for a path that does not exist
    std::vector<Lookup> lookups;
    bool missingFile;
};

// Code page 932 pieces used below. "表" and "ソ" end in 0x5C, the byte of "\"; "ＡＢ"/"ａｂ"
// are full-width letters; "　" is the full-width space.
#define HYO "\x95\x5C"
#define SO "\x83\x5C"
#define MINATOMACHI "\x8D\x60\x92\xAC"
#define FULL_AB "\x82\x60\x82\x61"
#define FULL_ab "\x82\x81\x82\x82"
#define FULL_SPACE "\x81\x40"
#define FULL_NINE "\x82\x58"

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

const DWORD full = 259;  // the buffer every look-up of the program uses

// UTF-8 that is no character, byte by byte: sequences of a lead byte of every kind and
// following bytes in and out of range, each the value "a...b" of a key of its own; and one
// cut by the end of the file.
ProfileCase brokenUtf8() {
    const unsigned char leads[] = {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
                                   0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4,
                                   0xF5, 0xF7, 0xF8, 0xFC, 0xFE, 0xFF};
    const unsigned char seconds[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0x41};
    const unsigned char thirds[] = {0x80, 0xBF, 0x41, 0xE3};
    const unsigned char fourths[] = {0x80, 0x41};
    ProfileCase c{"broken utf-8", "\xEF\xBB\xBF[s]\r\n", {}, false};
    int number = 0;
    for (unsigned char a : leads) {
        for (unsigned char b : seconds) {
            for (unsigned char d : thirds) {
                for (unsigned char e : fourths) {
                    std::string key = "k" + std::to_string(++number);
                    c.bytes +=
                        key + "=a" + std::string{char(a), char(b), char(d), char(e)} + "b\r\n";
                    c.lookups.push_back({"s", key, full});
                }
            }
        }
    }
    c.bytes += "cut=a\xF0\x9F\x9A";
    c.lookups.push_back({"s", "cut", full});
    return c;
}

std::vector<ProfileCase> corpus() {
    std::vector<ProfileCase> cases;
    cases.push_back({"quotes",
                     "[q]\r\n"
                     "dq=\"double\"\r\n"
                     "sq='single'\r\n"
                     "mixed=\"mixed'\r\n"
                     "lone=\"\r\n"
                     "empty=\"\"\r\n"
                     "emptysingle=''\r\n"
                     "inner=a\"b\"c\r\n"
                     "padded=  \" padded \"  \r\n"
                     "open=\"abc\r\n"
                     "close=abc\"\r\n"
                     "kanji=\"" HYO "\"\r\n"
                     "trail=\"" HYO "\r\n"
                     "digits=\"0123456789\"\r\n",
                     {{"q", "dq", full},     {"q", "sq", full},     {"q", "mixed", full},
                      {"q", "lone", full},   {"q", "empty", full},  {"q", "emptysingle", full},
                      {"q", "inner", full},  {"q", "padded", full}, {"q", "open", full},
                      {"q", "close", full},  {"q", "kanji", full},  {"q", "trail", full},
                      {"q", "digits", full}, {"q", "digits", 12},   {"q", "digits", 11},
                      {"q", "digits", 10},   {"q", "digits", 5},    {"q", "dq", 7},
                      {"q", "dq", 2},        {"q", "kanji", 3},     {"q", "kanji", 2}},
                     false});
    cases.push_back({"blanks",
                     "  [  spaced section  ]  \r\n"
                     "  key one  =  value one  \r\n"
                     "\ttabbed\t=\tvalue\t\r\n"
                     "wide=" FULL_SPACE "value" FULL_SPACE "\r\n"
                     "vt=\x0bvalue\x0c\r\n"
                     "eof=value\x1a\r\n"
                     "nothing=   \r\n"
                     "[plain]\r\n"
                     "k=v\r\n",
                     {{"spaced section", "key one", full},
                      {"  spaced section  ", "  key one  ", full},
                      {"spaced section", "tabbed", full},
                      {"spaced section", "wide", full},
                      {"spaced section", "vt", full},
                      {"spaced section", "eof", full},
                      {"spaced section", "nothing", full},
                      {"spaced  section", "key one", full},
                      {" plain", "k ", full},
                      {"plain", "k", full}},
                     false});
    cases.push_back({"line ends",
                     "[cr]\rone=1\rtwo=2\r\r\r[lf]\none=1\ntwo=2\n\n[crlf]\r\none=1\r\n"
                     "[lfcr]\n\rone=1\n\rtwo=2\n\r"
                     "[lead]\r\nswallow=abc\x95\r\nnext=after\r\n"
                     "[last]\r\nend=no newline",
                     {{"cr", "one", full},
                      {"cr", "two", full},
                      {"lf", "one", full},
                      {"lf", "two", full},
                      {"crlf", "one", full},
                      {"lfcr", "one", full},
                      {"lfcr", "two", full},
                      {"lead", "swallow", full},
                      {"lead", "next", full},
                      {"last", "end", full}},
                     false});
    cases.push_back({"duplicates",
                     "[dup]\r\nkey=first\r\nkey=second\r\nbare\r\nbare=valued\r\n"
                     "[other]\r\nkey=other\r\n"
                     "[dup]\r\nkey=third\r\nlater=from the second section\r\n"
                     "[DUP]\r\nupper=from the upper-case section\r\n",
                     {{"dup", "key", full},
                      {"dup", "bare", full},
                      {"dup", "later", full},
                      {"dup", "upper", full},
                      {"other", "key", full}},
                     false});
    cases.push_back({"case",
                     "[MiXeD]\r\nKeY=ascii folded\r\n"
                     "[" FULL_AB "]\r\n" FULL_AB "=full-width upper\r\n"
                     "[" MINATOMACHI "]\r\n" MINATOMACHI "=kanji\r\n"
                     "[" HYO SO "]\r\n" HYO "=trail bytes\r\n",
                     {{"mixed", "key", full},
                      {"MIXED", "KEY", full},
                      {FULL_AB, FULL_AB, full},
                      {FULL_ab, FULL_ab, full},
                      {MINATOMACHI, MINATOMACHI, full},
                      {HYO SO, HYO, full},
                      {HYO "|", HYO, full}},
                     false});
    cases.push_back({"long values",
                     "[long]\r\n"
                     "ascii300=" +
                         repeated("a", 300) + "\r\n" + "ascii258=" + repeated("b", 258) + "\r\n" +
                         "ascii259=" + repeated("c", 259) + "\r\n" +
                         "ascii255=" + repeated("d", 255) + "\r\n" +
                         "kanji130=" + repeated(HYO, 130) + "\r\n" + "oddcut=x" +
                         repeated(MINATOMACHI, 70) + "\r\n" + "quoted=\"" + repeated("e", 257) +
                         "\"\r\n" + "quoted258=\"" + repeated("f", 258) + "\"\r\n",
                     {{"long", "ascii300", full},
                      {"long", "ascii258", full},
                      {"long", "ascii259", full},
                      {"long", "ascii255", full},
                      {"long", "kanji130", full},
                      {"long", "kanji130", 258},
                      {"long", "oddcut", full},
                      {"long", "oddcut", 258},
                      {"long", "quoted", full},
                      {"long", "quoted258", full},
                      {"long", "ascii300", 1}},
                     false});
    cases.push_back({"integers",
                     "[n]\r\n"
                     "minus=-1\r\nplus=+1\r\nwrap=4294967296\r\nwrap1=4294967297\r\n"
                     "negwrap=-4294967297\r\ntail=42A94967297\r\nlead=B42\r\nspace=  12  \r\n"
                     "hex=0x1F\r\nhexupper=0X1F\r\noctal=010\r\nexp=1e3\r\nempty=\r\n"
                     "quoted=\"5\"\r\nsingle='7'\r\nwide=" FULL_NINE "\r\nsplit=- 5\r\n"
                     "double=--5\r\nsigns=+-5\r\nhexonly=0x\r\nhexbad=0xg\r\nbig=99999999999\r\n"
                     "bin=0b101\r\ntab=\t8\r\n",
                     {{"n", "minus", full},    {"n", "plus", full},    {"n", "wrap", full},
                      {"n", "wrap1", full},    {"n", "negwrap", full}, {"n", "tail", full},
                      {"n", "lead", full},     {"n", "space", full},   {"n", "hex", full},
                      {"n", "hexupper", full}, {"n", "octal", full},   {"n", "exp", full},
                      {"n", "empty", full},    {"n", "quoted", full},  {"n", "single", full},
                      {"n", "wide", full},     {"n", "split", full},   {"n", "double", full},
                      {"n", "signs", full},    {"n", "hexonly", full}, {"n", "hexbad", full},
                      {"n", "big", full},      {"n", "bin", full},     {"n", "tab", full},
                      {"n", "absent", full}},
                     false});
    cases.push_back(
        {"headers",
         "key=before any section\r\n"
         "[a]b]\r\nk=last bracket\r\n"
         "[open\r\nk=not a header\r\n"
         "[ ]\r\nk=blank name\r\n"
         "[sec] trailing\r\nk=after trailing text\r\n"
         "[eq]\r\nk=v=w\r\n=no name\r\n;comment=x\r\n#hash=y\r\nk2 = v2 ; not a comment\r\n",
         {{"a]b", "k", full},
          {"a", "k", full},
          {"sec", "k", full},
          {"eq", "k", full},
          {"eq", ";comment", full},
          {"eq", "#hash", full},
          {"eq", "k2", full},
          {"open", "k", full}},
         false});
    // A station's or timetable's name as a rename writes it, in its header and in a value:
    // "[", "]" and "=" end neither, nor does a "ー" (0x81 0x5B) or "表" (0x95 0x5C).
    cases.push_back({"names holding brackets and equals signs",
                     "[[x]\r\nk=open\r\n[a=b]\r\nk=equals\r\n[y]]\r\nk=close\r\n"
                     "[\x81\x5B" HYO "]\r\nk=trail\r\n"
                     "[n]\r\nname=[x]=a=b]\r\n",
                     {{"[x", "k", full},
                      {"a=b", "k", full},
                      {"y]", "k", full},
                      {"\x81\x5B" HYO, "k", full},
                      {"n", "name", full}},
                     false});
    cases.push_back({"zero bytes",
                     std::string("[z]\r\nbefore=ab\0cd\r\nafter=ok\r\n", 31),
                     {{"z", "before", full}, {"z", "after", full}},
                     false});
    cases.push_back(
        {"utf-8 bom",
         "\xEF\xBB\xBF[\xE6\xB8\xAF\xE7\x94\xBA]\r\n"             // [港町]
         "\xE5\x90\x8D=\xE3\x81\xBF\xE3\x81\xAA\xE3\x81\xA8\r\n"  // 名=みなと
         "accent=caf\xC3\xA9\r\n"
         "[ascii]\r\nk=v\r\n",
         {{MINATOMACHI, "\x96\xBC", full}, {MINATOMACHI, "accent", full}, {"ascii", "k", full}},
         false});
    cases.push_back({"utf-16 bom",
                     std::string("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\x2F\x6E\r\0\n\0", 24),  // k=港
                     {{"s", "k", full}},
                     false});
    // Unicode files holding what code page 932 lacks: section and key names that differ only
    // in such characters, one spelt with "?" of its own; values of them at the 258-byte limit.
    // Each is looked up by its "?" form and by its UTF-8 bytes.
    const std::vector<Lookup> unicodeLookups = {
        {"\x89\x77??", "k", full},  // 駅??
        {"\x89\x77????", "k", full},
        {"\x89\x77\xF0\x9F\x9A\x89", "k", full},
        {"?", "k", full},
        {"e", "k", full},
        {"\xC3\xA9", "k", full},
        {"s", "v", full},
        {"s", "blanks", full},
        {"s", "quoted", full},
        {"s", "k??", full},
        {"s", "k????", full},
        {"s", "k\xF0\x9F\x9A\x89", full},
        {"s", "wave", full},
        {"s", "bytes", full},
        {"s", "bestfit", full},
        {"\x80\xF0\x40", "k", full},
        {"s", "short", 5},
        {"s", "short", 4},
        {"s", "short", 3},
        {"s", "short", 2},
        {"long", "emoji129", full},
        {"long", "emoji130", full},
        {"long", "emoji130", 258},
        {"long", "emoji130", 257},
        {"long", "split", full},
        {"long", "kanji128", full},
        {"long", "kanji128", 258},
        {"long", "kanji129", full},
        {"long", "kanji129", 258},
    };
    cases.push_back({"unicode utf-16le", unicodeFile(unicodeSample(), Encoding::utf16le),
                     unicodeLookups, false});
    cases.push_back({"unicode utf-16be", unicodeFile(unicodeSample(), Encoding::utf16be),
                     unicodeLookups, false});
    cases.push_back(
        {"unicode utf-8", unicodeFile(unicodeSample(), Encoding::utf8), unicodeLookups, false});
    cases.push_back(
        {"utf-16 surrogates",
         unicodeFile(std::u16string(u"[s]\r\nhigh=a") + char16_t(0xD800) + u"b\r\nlow=a" +
                         char16_t(0xDC00) + u"b\r\nend=a" + char16_t(0xD83D),
                     Encoding::utf16le),
         {{"s", "high", full}, {"s", "low", full}, {"s", "end", full}},
         false});
    cases.push_back(brokenUtf8());
    cases.push_back(
        {"missing keys",
         "[present]\r\nkey=value\r\n",
         {{"present", "absent", full}, {"absent", "key", full}, {"present", "key", full}},
         false});
    cases.push_back({"missing file", "", {{"any", "key", full}}, true});
    return cases;
}

// Makes bytes printable in a failure message.
std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char piece[8];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(piece, sizeof piece, "\\x%02X", c);
            out += piece;
        }
    }
    return out;
}

// Where the two readers are known to part, each side's answer is stated, so that a change on
// either side shows. Code page 932 lacks "é", "¥" and "ゔ": kernel32 converts a Unicode file's
// values with the system's best-fit table ("é" becomes "e", "¥" the backslash, "ゔ" "ヴ"), the
// portable reader gives "?" for every code unit without a character of its own. Names are alike on
// both sides: neither finds a name that held such a character.
struct KnownDifference {
    const char* caseName;
    const char* key;
    const char* system;
    const char* portable;
};
const KnownDifference knownDifferences[] = {
    {"utf-8 bom", "accent", "cafe", "caf?"},
    {"unicode utf-16le", "bestfit", "e\\\x83\x94", "???"},
    {"unicode utf-16be", "bestfit", "e\\\x83\x94", "???"},
    {"unicode utf-8", "bestfit", "e\\\x83\x94", "???"},
};

const KnownDifference* knownDifference(const char* caseName, const char* key) {
    for (const KnownDifference& d : knownDifferences) {
        if (std::string(d.caseName) == caseName && std::string(d.key) == key) return &d;
    }
    return nullptr;
}

// Asks kernel32 and the portable reader every look-up of `c`, from a file of its own in
// `folder`; `withIntegers` asks GetPrivateProfileIntA too.
void expectReadersAgree(const ProfileCase& c, const TempFolder& folder, bool withIntegers) {
    static int fileNumber = 0;
    // A fresh name for every file, so that kernel32's cache of profile files plays no part.
    std::string path = folder.path() + "\\corpus" + std::to_string(++fileNumber) + ".ini";
    if (!c.missingFile) writeFile(path, c.bytes);

    ProfileIndex index;
    buildProfileIndex(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                      index);
    ProfileCursor cursor;  // one for the file, as an import keeps one
    for (const Lookup& q : c.lookups) {
        SCOPED_TRACE(std::string(c.name) + ": [" + shown(q.section) + "] " + shown(q.key) +
                     " buffer " + std::to_string(q.bufferSize));
        std::string system(q.bufferSize, '\0'), portable(q.bufferSize, '\0');
        DWORD systemLength = GetPrivateProfileStringA(q.section.c_str(), q.key.c_str(), "",
                                                      &system[0], q.bufferSize, path.c_str());
        size_t portableLength = lookupProfileString(index, cursor, q.section.c_str(), q.key.c_str(),
                                                    &portable[0], q.bufferSize);
        if (const KnownDifference* d = knownDifference(c.name, q.key.c_str())) {
            EXPECT_STREQ(system.c_str(), d->system);
            EXPECT_STREQ(portable.c_str(), d->portable);
            continue;
        }
        EXPECT_EQ(shown(system), shown(portable));
        EXPECT_EQ(portableLength, std::strlen(portable.c_str()));
        // A value cut inside a two-byte character: kernel32 counts the half it leaves
        // unwritten (the nSize - 1 of a cut value); the text itself is the same.
        if (systemLength != portableLength) {
            EXPECT_EQ(systemLength, q.bufferSize - 1);
            EXPECT_EQ(portableLength, q.bufferSize - 2);
        }
        if (!withIntegers) continue;
        for (UINT fallback : {0u, 7u}) {
            EXPECT_EQ(GetPrivateProfileIntA(q.section.c_str(), q.key.c_str(),
                                            static_cast<INT>(fallback), path.c_str()),
                      lookupProfileInt(index, cursor, q.section.c_str(), q.key.c_str(), fallback))
                << "default " << fallback;
        }
    }
}

TEST(ProfileCorpus, PortableReaderAgreesWithKernel32) {
    TempFolder folder;
    for (const ProfileCase& c : corpus()) expectReadersAgree(c, folder, true);
}

// The text of a code page 932 file as a Unicode file with the same characters.
std::u16string unicodeOf(const std::string& cp932) {
    int units =
        MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
    std::u16string text(static_cast<size_t>(units), u'\0');
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), wide.data(), units);
    for (int i = 0; i < units; ++i) text[static_cast<size_t>(i)] = wide[static_cast<size_t>(i)];
    return text;
}

// Every double-byte code, a file for each lead byte: as values (47 codes to a value), and each
// as a section's name and the name of the key in it. Each name is looked up as written and by
// the code it folds to, which find the same section and key; a code with a twin (an
// NEC-selected IBM extension, an NEC row 13 sign, an IBM one) reads as that twin, a code that is
// no character as "・". The same file as UTF-16, whose characters are looked up by both codes.
TEST(ProfileCorpus, EveryDoubleByteCodeReadsAsWithKernel32) {
    TempFolder folder;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
        char label[32];
        std::snprintf(label, sizeof label, "lead byte %02X", lead);
        ProfileCase c{label, "[v]\r\n", {}, false};
        std::string names;
        int inValue = 0;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            if (inValue++ % 47 == 0) {
                const std::string key = "from" + std::to_string(trail);
                c.bytes += "\r\n" + key + "=";
                c.lookups.push_back({"v", key, full});
            }
            c.bytes += code;
            names += "[" + code + "]\r\n" + code + "=" + std::to_string(trail) + "\r\n";
            c.lookups.push_back({code, code, full});
            const uint16_t to =
                foldedCode(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            const std::string folded{static_cast<char>(to >> 8), static_cast<char>(to & 0xFF)};
            if (folded != code) c.lookups.push_back({folded, folded, full});
        }
        c.bytes += "\r\n" + names;
        expectReadersAgree(c, folder, false);
        ProfileCase u = c;
        u.name = "utf-16le";
        u.bytes = unicodeFile(unicodeOf(c.bytes), Encoding::utf16le);
        SCOPED_TRACE(label);
        expectReadersAgree(u, folder, false);
    }
}

}  // namespace
