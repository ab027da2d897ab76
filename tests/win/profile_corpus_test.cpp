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

#include "platform/profile_index.h"
#include "tests/win/win_support.h"

namespace {

struct Lookup {
    const char* section;
    const char* key;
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
// either side shows. Code page 932 has no "é": kernel32 converts a Unicode file's text with the
// system's best-fit table ("é" becomes "e"), the portable reader with the code page alone
// ("é" becomes "?"), as iconv does on the POSIX side.
struct KnownDifference {
    const char* caseName;
    const char* key;
    const char* system;
    const char* portable;
};
const KnownDifference knownDifferences[] = {
    {"utf-8 bom", "accent", "cafe", "caf?"},
};

const KnownDifference* knownDifference(const char* caseName, const char* key) {
    for (const KnownDifference& d : knownDifferences) {
        if (std::string(d.caseName) == caseName && std::string(d.key) == key) return &d;
    }
    return nullptr;
}

TEST(ProfileCorpus, PortableReaderAgreesWithKernel32) {
    TempFolder folder;
    int fileNumber = 0;
    for (const ProfileCase& c : corpus()) {
        // A fresh name for every file, so that kernel32's cache of profile files plays no part.
        std::string path = folder.path() + "\\corpus" + std::to_string(++fileNumber) + ".ini";
        if (!c.missingFile) writeFile(path, c.bytes);

        ProfileIndex index;
        buildProfileIndex(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                          index);
        for (const Lookup& q : c.lookups) {
            SCOPED_TRACE(std::string(c.name) + ": [" + shown(q.section) + "] " + shown(q.key) +
                         " buffer " + std::to_string(q.bufferSize));
            std::string system(q.bufferSize, '\0'), portable(q.bufferSize, '\0');
            DWORD systemLength = GetPrivateProfileStringA(q.section, q.key, "", &system[0],
                                                          q.bufferSize, path.c_str());
            size_t portableLength =
                lookupProfileString(index, q.section, q.key, &portable[0], q.bufferSize);
            if (const KnownDifference* d = knownDifference(c.name, q.key)) {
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

            for (UINT fallback : {0u, 7u}) {
                EXPECT_EQ(GetPrivateProfileIntA(q.section, q.key, static_cast<INT>(fallback),
                                                path.c_str()),
                          lookupProfileInt(index, q.section, q.key, fallback))
                    << "default " << fallback;
            }
        }
    }
}

}  // namespace
