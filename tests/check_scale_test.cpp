// `stavora check` over the large route files of every kind that once made its time grow with
// the square of the file (bench/check_inputs.h): the findings stay, place for place and word for
// word, those it gave when it compared every name with every other. And the filing of names
// for "did you mean" against comparing each with all.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/check_inputs.h"
#include "check/check.h"
#include "check/names_guessed.h"
#include "tests/check_rows.h"
#include "tests/support.h"

namespace {

// The findings by code and message with every number as "#": "count code message" lines.
std::string tally(const FileFindings& file) {
    std::map<std::string, size_t> counts;
    auto count = [&](FindingCode code, const std::string& text, const char* as) {
        std::string message;
        for (size_t i = 0; i < text.size(); ++i) {
            const bool digit = text[i] >= '0' && text[i] <= '9';
            if (!digit) message += text[i];
            if (digit && (i == 0 || text[i - 1] < '0' || text[i - 1] > '9')) message += '#';
        }
        ++counts[as + std::string(findingKind(code).name) + " " + message];
    };
    for (const Finding& f : file.findings) {
        count(f.code, f.message, "");
        for (const FindingNote& note : f.related) count(note.code, note.message, "(note) ");
    }
    std::string out;
    for (const auto& [what, count] : counts) out += std::to_string(count) + " " + what + "\n";
    return out;
}

// FNV-1a over every finding's place, code and message, as listed.
uint64_t digest(const FileFindings& file) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const unsigned char c : listed(file)) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

FileFindings checked(const TempFolder& folder, CheckInputKind kind, size_t bytes) {
    const std::string path = folder.write("route.tdf", checkInput(kind, bytes));
    CheckRun run;
    return checkRouteFile(path.c_str(), "route.tdf", run);
}

struct Generated {
    CheckInputKind kind;
    size_t findings;
    uint64_t digest;
    const char* tally;
};

const Generated generated[] = {
    {CheckInputKind::typical, 4016, 0x83c9118a36a0c59f,
     "440 minute-repeated minute # is written twice in this hour, and the handheld shows both\n"
     "3520 minutes-out-of-order minute # comes after minute #, and the handheld shows the "
     "minutes in the order written\n"
     "1 picture-not-found the picture cannot be opened (路線図 in [路線] names no file); the "
     "import keeps an empty picture\n"
     "55 picture-not-found the picture cannot be opened (駅図 in [St#] names no file); the import "
     "keeps an empty picture\n"},
    {CheckInputKind::misspelt, 10751, 0x4a7a8ce691e99d59,
     "215 (note) picture-not-found the picture cannot be opened (駅図 in [St#] names no file); "
     "the import keeps an empty picture\n"
     "215 key-misspelt 周辺案内数x is never read; did you mean 周辺案内数?\n"
     "1720 key-misspelt 時刻a# is never read; did you mean 時刻表#?\n"
     "1720 key-misspelt 時刻表#a is never read; did you mean 時刻表#?\n"
     "1720 key-misspelt 時刻表a# is never read; did you mean 時刻表#?\n"
     "1720 key-misspelt 時表# is never read; did you mean 時刻表#?\n"
     "215 key-misspelt 駅図y is never read; did you mean 駅図?\n"
     "1 picture-not-found the picture cannot be opened (路線図 in [路線] names no file); the "
     "import keeps an empty picture\n"
     "1720 section-not-found there is no section [St#T#] for the name that 時刻表# in [St#] gives; "
     "did you mean [St#T#x] on line #?\n"
     "1720 section-unread section [St#T#x] is never read, as no station or timetable names it\n"},
    {CheckInputKind::duplicates, 15385, 0xea0b8c004b976f05,
     "3846 duplicate-key a second K# in 路線 is never read; the first is on line #\n"
     "3846 duplicate-section a second section [D#] is never read; the first is on line #\n"
     "3846 key-unread k# is never read\n"
     "1 picture-not-found the picture cannot be opened (路線図 in [路線] names no file); the "
     "import keeps an empty picture\n"
     "3846 section-unread section [d#] is never read, as no station or timetable names it\n"},
    // The picture of a station whose section is never found is told with it.
    {CheckInputKind::emoji, 46139, 0x6c481ddc23219b39,
     "1 (note) picture-not-found the picture cannot be opened (駅図 in [St??] names no file); the "
     "import keeps an empty picture\n"
     "44738 no-cp932-form \"😀\" has no code page # form, so it is read as \"?\"\n"
     "1398 no-cp932-form \"😀\" has no code page # form, so it is read as \"?\", and the key it "
     "names is never found\n"
     "1 no-cp932-form \"😀\" has no code page # form, so it is read as \"?\", and the section it "
     "names is never found\n"
     "1 picture-not-found the picture cannot be opened (路線図 in [路線] names no file); the "
     "import keeps an empty picture\n"
     "1 section-not-found there is no section [St??] for the name that 駅# in [路線] gives\n"},
    {CheckInputKind::loneSurrogates, 100002, 0x334ddde2459db187,
     "1 key-unread note is never read\n"
     "100000 no-cp932-form \"�\" has no code page # form, so it is read as \"?\"\n"
     "1 picture-not-found the picture cannot be opened (路線図 in [路線] names no file); the "
     "import keeps an empty picture\n"},
    // One cause, every section of the chain a note of it.
    {CheckInputKind::chained, 2, 0xe4928942d83100fb,
     "1 (note) key-past-count 駅# is never read, as 駅数 is #\n"
     "5555 (note) section-unread section [C#] is never read, as no station or timetable names it\n"
     "1 key-misspelt 駅数x is never read; did you mean 駅数?\n"
     "1 picture-not-found the picture cannot be opened (路線図 in [路線] names no file); the "
     "import keeps an empty picture\n"},
};

TEST(CheckScale, LargeFilesOfEveryKindKeepTheirFindings) {
    TempFolder folder;
    for (const Generated& g : generated) {
        const FileFindings file = checked(folder, g.kind, 200000);
        const char* name = checkInputKinds[static_cast<size_t>(g.kind)].name;
        EXPECT_EQ(file.findings.size(), g.findings) << name;
        EXPECT_EQ(tally(file), g.tally) << name;
        EXPECT_EQ(digest(file), g.digest) << name;
    }
}

// The four kinds of misspelling, each meant as its own timetable's key, and each timetable's
// section one letter from the name it is looked up by.
TEST(CheckScale, ASmallFileOfMisspeltNamesSaysWhatWasMeant) {
    TempFolder folder;
    const std::string noPicture = " names no file); the import keeps an empty picture\n";
    std::string expected =
        "1:1 picture-not-found the picture cannot be opened (路線図 in [路線]" + noPicture +
        "7:1 key-misspelt 周辺案内数x is never read; did you mean 周辺案内数?\n"
        "8:1 key-misspelt 駅図y is never read; did you mean 駅図?\n"
        // The picture the misspelt key was meant for is missing as a consequence.
        "  5:1 picture-not-found the picture cannot be opened (駅図 in [St0001]" +
        noPicture;
    for (int t = 1; t <= 3; ++t) {
        const std::string n = "000" + std::to_string(t), line = std::to_string(3 + 6 * t);
        const std::string meant = " is never read; did you mean 時刻表" + n + "?\n";
        auto at = [&](int plus) { return std::to_string(3 + 6 * t + plus) + ":1 key-misspelt "; };
        expected += line + ":9 section-not-found there is no section [St0001T" + n +
                    "] for the name that 時刻表" + n + " in [St0001] gives; did you mean [St0001T" +
                    n + "x] on line " + std::to_string(24 + 3 * t) + "?\n" + at(1) + "時刻表" + n +
                    "a" + meant + at(2) + "時刻a" + n + meant + at(3) + "時刻表a" + n.substr(1) +
                    meant + at(4) + "時表" + n + meant + at(5) + "時刻表" + n + "b" + meant;
    }
    for (int t = 1; t <= 3; ++t) {
        expected += std::to_string(24 + 3 * t) + ":1 section-unread section [St0001T000" +
                    std::to_string(t) + "x] is never read, as no station or timetable names it\n";
    }
    EXPECT_EQ(listed(checked(folder, CheckInputKind::misspelt, 400)), expected);
}

// Characters as a name is made of them: one byte, or a lead byte and the byte after it.
std::vector<std::string> characters(const std::string& name) {
    std::vector<std::string> out;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const size_t n = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        out.push_back(name.substr(i, n));
        i += n;
    }
    return out;
}

// The edit distance in characters, the plain way.
size_t editDistance(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = characters(a), y = characters(b);
    std::vector<size_t> row(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            const size_t up = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[y.size()];
}

// Names of up to four characters of a few one- and two-byte ones (亜 and 唖 share their lead
// byte; "ｱ" is one byte of 0x80 and more), so that many are one edit apart.
std::string randomName(std::mt19937& random) {
    static const char* const pieces[] = {"a", "b", "A", "\x88\x9F", "\x88\xA0", "\xB1"};
    std::string name;
    const int length = static_cast<int>(random() % 5);
    for (int i = 0; i < length; ++i) name += pieces[random() % 6];
    return name;
}

TEST(CheckScale, NamesOneEditApartAreThoseOfEditDistanceOne) {
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        const std::string a = randomName(random), b = randomName(random);
        ASSERT_EQ(oneEditApart(a, b), editDistance(a, b) == 1)
            << testing::PrintToString(a) << " " << testing::PrintToString(b);
    }
}

// The filed names give, for every name, the best-ranked one edit from it, as comparing it with
// each would.
TEST(CheckScale, FiledNamesGiveTheBestRankedNameOneEditAway) {
    std::mt19937 random(11);
    for (int round = 0; round < 10; ++round) {
        std::vector<std::string> candidates(200);
        std::vector<uint64_t> ranks(candidates.size());
        NearNames names;
        for (size_t i = 0; i < candidates.size(); ++i) {
            candidates[i] = randomName(random);
            ranks[i] = random() % 1000;
        }
        for (size_t i = 0; i < candidates.size(); ++i) addName(names, candidates[i], ranks[i]);
        fileNames(names);
        std::vector<uint64_t> powers;
        for (int q = 0; q < 200; ++q) {
            const std::string wanted = randomName(random);
            // The best rank a name one edit away has; names added again keep their best.
            int64_t best = -1;
            for (size_t i = 0; i < candidates.size(); ++i) {
                if (editDistance(wanted, candidates[i]) == 1)
                    best = std::max<int64_t>(best, static_cast<int64_t>(ranks[i]));
            }
            const size_t found = nearestName(names, wanted, powers);
            if (best < 0) {
                EXPECT_EQ(found, SIZE_MAX) << testing::PrintToString(wanted);
                continue;
            }
            ASSERT_NE(found, SIZE_MAX) << testing::PrintToString(wanted);
            const NearNames::Entry& entry = names.entries[found];
            EXPECT_EQ(editDistance(wanted, std::string(entry.name)), 1u);
            EXPECT_EQ(static_cast<int64_t>(entry.rank), best) << testing::PrintToString(wanted);
        }
    }
}

}  // namespace
