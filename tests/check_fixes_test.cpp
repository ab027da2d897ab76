// The fixes of check/fixes.h against what the import reads: each fix made in a small route file,
// the values the import reads before and after it compared, and the findings of both. A certain
// fix changes only the values it aims at and brings no finding; `check --fix` writes it, and only
// it, and `check --fix --unsafe` writes the suggestions too.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "check/check.h"
#include "check/fix_file.h"
#include "check/fix_safety.h"
#include "check/fixes.h"
#include "check/route_model.h"
#include "tests/cli_run.h"
#include "tests/support.h"

namespace {

// The values the import reads in `bytes` (code page 932) at `path`.
std::vector<ReadValue> readingOf(const std::string& path, const std::string& bytes,
                                 std::vector<Finding>& findings) {
    CheckRun run;
    std::vector<ReadValue> reading;
    findings = checkRouteBytes(path.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                               bytes.size(), "route.tdf", run, &reading)
                   .findings;
    return reading;
}

// The values read otherwise after than before, in UTF-8 as "[SECTION] KEY: BEFORE → AFTER", "-"
// for a value read from no key; the n-th look-up of a section and key against the n-th after.
std::vector<std::string> changedValues(const std::vector<ReadValue>& before,
                                       const std::vector<ReadValue>& after) {
    using Asked = std::tuple<char, std::string, std::string, size_t>;
    std::map<Asked, std::string> was, is;
    std::vector<Asked> order;
    auto note = [&](const std::vector<ReadValue>& reading, std::map<Asked, std::string>& into) {
        std::map<std::tuple<char, std::string, std::string>, size_t> seen;
        for (const ReadValue& v : reading) {
            const Asked asked{v.kind, v.section, v.key, seen[{v.kind, v.section, v.key}]++};
            if (!was.count(asked) && !is.count(asked)) order.push_back(asked);
            into[asked] = v.found ? utf8(v.value) : "-";
        }
    };
    note(before, was);
    note(after, is);
    std::vector<std::string> changed;
    for (const Asked& asked : order) {
        const std::string from = was.count(asked) ? was[asked] : "-";
        const std::string to = is.count(asked) ? is[asked] : "-";
        if (from != to) {
            changed.push_back("[" + utf8(std::get<1>(asked)) + "] " + utf8(std::get<2>(asked)) +
                              ": " + from + " → " + to);
        }
    }
    return changed;
}

std::vector<std::string> codesOf(const std::vector<Finding>& findings) {
    std::vector<std::string> codes;
    for (const Finding& f : findings) codes.push_back(findingKind(f.code).name);
    std::sort(codes.begin(), codes.end());
    return codes;
}

const char station[] = "[路線]\n路線名=みなと線\n路線図=map.bmp\n駅数=1\n駅0001=港町\n";
const char timetable[] = "[港町]\n駅図=map.bmp\n時刻表数=1\n時刻表0001=平日\n[平日]\n";

struct FixCase {
    const char* name;
    std::string before;  // UTF-8
    const char* code;    // the finding fixed
    std::string after;
    std::vector<std::string> changed;  // the values the import reads otherwise
    bool certain;
    const char* brings;  // a finding the fix brings that the text lacked, or null
};

const FixCase fixCases[] = {
    {"a quote closed",
     "[路線]\n路線名='みなと線\n路線図=map.bmp\n駅数=0\n",
     "quote-unmatched",
     "[路線]\n路線名='みなと線'\n路線図=map.bmp\n駅数=0\n",
     {"[路線] 路線名: 'みなと線 → みなと線"},
     true,
     nullptr},
    {"a quote opened",
     "[路線]\n路線名=みなと線'\n路線図=map.bmp\n駅数=0\n",
     "quote-unmatched",
     "[路線]\n路線名='みなと線'\n路線図=map.bmp\n駅数=0\n",
     {"[路線] 路線名: みなと線' → みなと線"},
     true,
     nullptr},
    // The last quote may close the one before WELCOME: the import would drop it.
    {"a quote opened among quotes",
     "[路線]\n路線名=入口に大きく\"WELCOME\"\n路線図=map.bmp\n駅数=0\n",
     "quote-unmatched",
     "[路線]\n路線名=\"入口に大きく\"WELCOME\"\n路線図=map.bmp\n駅数=0\n",
     {"[路線] 路線名: 入口に大きく\"WELCOME\" → 入口に大きく\"WELCOME"},
     false,
     nullptr},
    // メモ, read by nothing, is the same finding a line further down.
    {"a count put in, its timetable read",
     std::string(station) + "[港町]\n駅図=map.bmp\n時刻表0001=平日\nメモ=港\n[平日]\n07=05 25\n",
     "key-past-count",
     std::string(station) +
         "[港町]\n時刻表数=1\n駅図=map.bmp\n時刻表0001=平日\nメモ=港\n[平日]\n07=05 25\n",
     {"[港町] 時刻表数: - → 1", "[港町] 時刻表0001: - → 平日", "[平日] 07: - → 05 25"},
     true,
     nullptr},
    {"a count raised to a station without a section",
     std::string(station) + "駅0002=汐見\n[港町]\n駅図=map.bmp\n時刻表数=0\n",
     "key-past-count",
     "[路線]\n路線名=みなと線\n路線図=map.bmp\n駅数=2\n駅0001=港町\n駅0002=汐見\n"
     "[港町]\n駅図=map.bmp\n時刻表数=0\n",
     {"[路線] 駅数: 1 → 2", "[路線] 駅0002: - → 汐見"},
     false,
     "section-not-found"},
    {"full-width digits",
     std::string(station) + timetable + "08=０５ 25\n",
     "full-width-in-hour-line",
     std::string(station) + timetable + "08=05 25\n",
     {"[平日] 08: ０５ 25 → 05 25"},
     true,
     nullptr},
    {"a full-width colon, making a time",
     std::string(station) + timetable + "09=05 09：19\n",
     "full-width-in-hour-line",
     std::string(station) + timetable + "09=05 09:19\n",
     {"[平日] 09: 05 09：19 → 05 09:19"},
     false,
     "time-in-hour-line"},
    {"an hour key's zero",
     std::string(station) + timetable + "7=05\n",
     "key-without-zeros",
     std::string(station) + timetable + "07=05\n",
     {"[平日] 07: - → 05"},
     true,
     nullptr},
    {"a misspelt key",
     std::string(station) + "[港町]\n駅頭=map.bmp\n時刻表数=0\n",
     "key-misspelt",
     std::string(station) + "[港町]\n駅図=map.bmp\n時刻表数=0\n",
     {"[港町] 駅図: - → map.bmp"},
     true,
     nullptr},
    {"a section name in other widths",
     "[路線]\n路線名=みなと線\n路線図=map.bmp\n駅数=1\n駅0001=ＭＩＮＡＴＯ\n"
     "[MINATO]\n駅図=map.bmp\n時刻表数=0\n",
     "section-not-found",
     "[路線]\n路線名=みなと線\n路線図=map.bmp\n駅数=1\n駅0001=MINATO\n"
     "[MINATO]\n駅図=map.bmp\n時刻表数=0\n",
     {"[路線] 駅0001: ＭＩＮＡＴＯ → MINATO", "[MINATO] 駅図: - → map.bmp",
      "[MINATO] 時刻表数: - → 0"},
     true,
     nullptr},
    // One edit away, the station's name would be a guess.
    {"a section name one edit away",
     "[路線]\n路線名=みなと線\n路線図=map.bmp\n駅数=1\n駅0001=汐美\n"
     "[汐見]\n駅図=map.bmp\n時刻表数=0\n",
     "section-not-found",
     "[路線]\n路線名=みなと線\n路線図=map.bmp\n駅数=1\n駅0001=汐見\n"
     "[汐見]\n駅図=map.bmp\n時刻表数=0\n",
     {"[路線] 駅0001: 汐美 → 汐見", "[汐見] 駅図: - → map.bmp", "[汐見] 時刻表数: - → 0"},
     false,
     nullptr},
};

TEST(CheckFixes, EachFixChangesOnlyWhatItAimsAtOrIsASuggestion) {
    TempFolder folder;
    folder.write("map.bmp", monoBmp({"#."}));
    const std::string path = folder.file("route.tdf");
    for (const FixCase& c : fixCases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = cp932(c.before);
        RouteModel model;
        buildRouteModelOfBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                               model);
        FixBaseline baseline;
        const FileFindings found = fixBaseline(model, path.c_str(), bytes, "route.tdf", baseline);
        RouteFix fix;
        bool made = false;
        for (const Finding& f : found.findings) {
            if (!made && findingKind(f.code).name == std::string(c.code))
                made = routeFix(model, c.code, findingOffset(model, f.line, f.column), fix);
        }
        ASSERT_TRUE(made) << c.code;
        std::string after = bytes;
        applyEdits(after, fix.edits);
        EXPECT_EQ(utf8(after), c.after);
        std::vector<Finding> afterFindings;
        const std::vector<ReadValue> reading = readingOf(path, after, afterFindings);
        EXPECT_EQ(changedValues(baseline.reading, reading), c.changed);
        const std::vector<std::string> was = codesOf(found.findings), is = codesOf(afterFindings);
        std::vector<std::string> brought;
        std::set_difference(is.begin(), is.end(), was.begin(), was.end(),
                            std::back_inserter(brought));
        EXPECT_EQ(brought,
                  c.brings ? std::vector<std::string>{c.brings} : std::vector<std::string>{});
        EXPECT_EQ(fix.kind == FixClass::checked && editsOnlyFix(baseline, fix.edits, after),
                  c.certain);
        // --fix writes it when it is certain, --fix --unsafe always.
        std::string problem;
        folder.write("route.tdf", bytes);
        EXPECT_EQ(fixRouteFile(path.c_str(), "route.tdf", problem), c.certain ? 1u : 0u);
        EXPECT_EQ(utf8(readFile(path)), c.certain ? c.after : c.before);
        folder.write("route.tdf", bytes);
        EXPECT_EQ(fixRouteFile(path.c_str(), "route.tdf", problem, FixReach::suggestions), 1u);
        EXPECT_EQ(utf8(readFile(path)), c.after);
    }
}

// The reading decides where the findings cannot: a header renamed (no fix does it) makes the
// second [港町] the one read and names the missing [汐見], and check then finds less than before,
// but station 港町's picture is read otherwise than it was.
TEST(CheckFixes, AValueReadOtherwiseIsNoFixThoughNothingNewIsFound) {
    TempFolder folder;
    folder.write("map.bmp", monoBmp({"#."}));
    folder.write("other.bmp", monoBmp({".#"}));
    const std::string path = folder.file("route.tdf");
    const std::string bytes = cp932(
        "[路線]\n路線名=みなと線\n路線図=map.bmp\n駅数=2\n駅0001=港町\n駅0002=汐見\n"
        "[港町]\n駅図=map.bmp\n時刻表数=0\n[港町]\n駅図=other.bmp\n時刻表数=0\n");
    RouteModel model;
    buildRouteModelOfBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           model);
    FixBaseline baseline;
    const FileFindings found = fixBaseline(model, path.c_str(), bytes, "route.tdf", baseline);
    ASSERT_EQ(codesOf(found.findings),
              (std::vector<std::string>{"duplicate-section", "section-not-found"}));
    const std::vector<RouteEdit> edits = {{sectionNameRange(model, 2), cp932("汐見")}};
    std::string after = bytes;
    applyEdits(after, edits);
    std::vector<Finding> afterFindings;
    const std::vector<ReadValue> reading = readingOf(path, after, afterFindings);
    EXPECT_EQ(afterFindings.size(), 0u);
    EXPECT_EQ(changedValues(baseline.reading, reading),
              (std::vector<std::string>{"[港町] 駅図: map.bmp → other.bmp",
                                        "[汐見] 駅図: - → map.bmp", "[汐見] 時刻表数: - → 0"}));
    EXPECT_FALSE(editsOnlyFix(baseline, edits, after));
}

}  // namespace
