// `stavora gtfs`: names in the language asked for. Small feeds, one per rule, whose names are in
// one language and translations.txt gives them in another, in its GTFS and GTFS-JP forms: the
// route files they must give, each checked without a finding and converted without a notice.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/cli_run.h"
#include "tests/gtfs_feeds.h"
#include "tests/support.h"

namespace {

// The line of baseFeed named in English: Minatomachi - Shiomi - Sannomiya on the Minato Line,
// the trip out headed for "Sannomiya", the trip back for its last stop.
Tables englishFeed(const std::string& translations = "") {
    // Each name and text pair replaces one whole file of baseFeed, so every header is written out
    // again. The ids MIN, SHI, SAN, R1, WK, T1 and T2 have to stay as they are there: calendar.txt
    // and stop_times.txt are carried over unchanged and still refer to them.
    Tables t = with(baseFeed(), "stops.txt",
                    "stop_id,stop_name,stop_lat,stop_lon\n"
                    "MIN,Minatomachi,34.68,135.18\nSHI,Shiomi,34.69,135.19\n"
                    "SAN,Sannomiya,34.70,135.20\n",
                    "routes.txt",
                    "route_id,route_short_name,route_long_name,route_type\nR1,,Minato Line,2\n",
                    "trips.txt",
                    "route_id,service_id,trip_id,trip_headsign,direction_id\n"
                    "R1,WK,T1,Sannomiya,0\nR1,WK,T2,,1\n");
    // An empty argument leaves translations.txt out of the feed altogether rather than writing an
    // empty file, which is what the cases on a feed without translations rely on.
    if (!translations.empty()) t["translations.txt"] = translations;
    return t;
}

// A row names what it translates in one of two ways: "stops,stop_name,ja,港町,MIN,," fills record_id
// and leaves field_value empty, while "stops,stop_name,ja,港町,,,Minatomachi" does the reverse. The
// count of commas decides which column a value lands in, so keep them all when adding rows.
constexpr char gtfsHeader[] =
    "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n";

// Every name of englishFeed in Japanese, by the text it translates.
const std::string japaneseByValue = std::string(gtfsHeader) +
                                    "stops,stop_name,ja,港町,,,Minatomachi\n"
                                    "stops,stop_name,ja,汐見,,,Shiomi\n"
                                    "stops,stop_name,ja,三宮,,,Sannomiya\n"
                                    "routes,route_long_name,ja,みなと線,,,Minato Line\n"
                                    "trips,trip_headsign,ja,三宮,,,Sannomiya\n";

// The route files of englishFeed named in Japanese: its route, its first station, their
// timetables named after the stations' Japanese names and the trips' translated headsign.
const std::vector<std::pair<std::string, std::string>> japaneseSections = {
    {"路線", "路線名=みなと線"},
    {"港町", "時刻表数=1\r\n時刻表0001=港町平日三宮方面"},
    {"汐見", "時刻表数=2\r\n時刻表0001=汐見平日三宮方面\r\n時刻表0002=汐見平日港町方面"},
};

// One feed with the choice made for it and what must come out. The cases are brace-initialised by
// position, so a field added or moved here has to be added or moved in every entry of nameCases.
struct NameCase {
    // Also the source of the test's name through caseName, which keeps ASCII letters and digits,
    // turns each run of anything else into one underscore and stops at about 48 characters. The
    // index in front keeps names unique even when two rules begin alike.
    const char* rule;
    Tables tables;
    const char* language;  // --language; empty: none given
    const char* stem;      // the route file's name without .tdf
    // To expect that a section is absent, give the text section() returns for it, as in "(no
    // section [港町])".
    std::vector<std::pair<std::string, std::string>> sections;  // name, the lines it starts with
    const char* note;  // a part of the one note on the names; empty: none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase. Without it a failing case would be printed as the raw bytes of the struct instead of
// its rule.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.rule;
}

class GtfsNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(GtfsNames, TheRouteFileIsNamedInTheLanguageAskedFor) {
    TempFolder folder;
    const NameCase& c = GetParam();
    FeedChoice choice;
    choice.language = c.language;
    const Converted got = convert(folder, c.tables, choice);
    // This and the next check are ASSERTs because routeFiles[0] and files[0] are read below. Both
    // trips belong to R1 and differ only in direction, so they share a single route file.
    ASSERT_EQ(got.outcome, FeedOutcome::written) << got.warnings << got.result.error.text;
    ASSERT_EQ(got.files.size(), 1u);
    const std::string& path = got.result.routeFiles[0];
    // Only the last part of the path is compared, since the folder before it differs from run to
    // run.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), std::string(c.stem) + ".tdf");
    for (const auto& s : c.sections) {
        // The picture line is removed first because its value follows the files' names; left in,
        // it could break an expected run of lines.
        const std::string body = withoutPicture(section(got.files[0], s.first));
        // Only the beginning is compared, so a case lists the lines its rule is about and leaves
        // later ones open. A body shorter than the expected text is compared whole and fails
        // without reading past its end.
        EXPECT_EQ(body.substr(0, s.second.size()), s.second) << "[" << s.first << "]\n"
                                                             << got.files[0];
    }
    std::string notes;
    for (const FeedProblem& n : got.result.notes) notes += n.text + "\n";
    // With no note expected, the notes must be entirely empty, so an unrelated note fails the case
    // too.
    if (*c.note) {
        EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
    } else {
        EXPECT_EQ(notes, "");
    }
    expectCheckedAndConvertedQuietly(folder);
}

// Built at start-up from japaneseByValue and japaneseSections, so it must stay below them in this
// file. In the case where record_id wins, Sannomiya has 三ノ宮 by field_value and 三宮 by record SAN,
// and station 3 becomes 三宮 although the other row comes first. Shiomi, the route and the headsign
// have no Japanese row that applies, so they stay English, which gives the mixed timetable name
// 港町平日Sannomiya方面.
const NameCase nameCases[] = {
    {"GTFS form by field_value: stations, route and headsign in Japanese by default",
     englishFeed(japaneseByValue), "", "0001-みなと線", japaneseSections, ""},
    {"GTFS form by record_id, for stations, the route and a trip",
     englishFeed(std::string(gtfsHeader) +
                 "stops,stop_name,ja,港町,MIN,,\nstops,stop_name,ja,汐見,SHI,,\n"
                 "stops,stop_name,ja,三宮,SAN,,\nroutes,route_long_name,ja,みなと線,R1,,\n"
                 "trips,trip_headsign,ja,三宮,T1,,\n"),
     "", "0001-みなと線", japaneseSections, ""},
    {"GTFS-JP form, whose trans_id is the text translated, with language JA in capitals",
     englishFeed("trans_id,lang,translation\nMinatomachi,JA,港町\nShiomi,ja,汐見\n"
                 "Sannomiya,ja,三宮\nMinato Line,ja,みなと線\n"),
     "ja", "0001-みなと線", japaneseSections, ""},
    {"record_id wins over field_value, whatever comes first; rows of other languages and "
     "tables are read past",
     englishFeed(std::string(gtfsHeader) +
                 "stops,stop_name,ja,三ノ宮,,,Sannomiya\nstops,stop_name,ja,三宮,SAN,,\n"
                 "stops,stop_name,ko,산노미야,SAN,,\nstops,stop_name,ja,港町,,,Minatomachi\n"
                 "agency,agency_name,ja,みなと交通,A,,\n"
                 "stop_times,stop_headsign,ja,三ノ宮,T1,1,\n"),
     "",
     "0001-Minato Line",
     {{"路線", "路線名=Minato Line\r\n駅数=3\r\n駅0001=港町\r\n駅0002=Shiomi\r\n駅0003=三宮"},
      {"港町", "時刻表数=1\r\n時刻表0001=港町平日Sannomiya方面"}},
     ""},
    {"a translation names one record: another stop of the same name keeps it",
     with(englishFeed(std::string(gtfsHeader) + "stops,stop_name,ja,港町,MIN,,\n"), "stops.txt",
          "stop_id,stop_name,stop_lat,stop_lon\n"
          "MIN,Minatomachi,34.68,135.18\nSHI,Minatomachi,34.69,135.19\n"
          "SAN,Sannomiya,34.70,135.20\n"),
     "",
     "0001-Minato Line",
     {{"路線", "路線名=Minato Line\r\n駅数=3\r\n駅0001=港町\r\n駅0002=Minatomachi"}},
     ""},
    {"--language en: the English names of a Japanese feed",
     with(baseFeed(), "translations.txt",
          std::string(gtfsHeader) +
              "stops,stop_name,en,Minatomachi,MIN,,\nstops,stop_name,en,Shiomi,,,汐見\n"
              "stops,stop_name,en,Sannomiya,,,三宮\nroutes,route_long_name,en,Minato Line,R1,,\n"
              "stops,stop_name,ja-Hrkt,みなとまち,MIN,,\n"),
     "en",
     "0001-Minato Line",
     {{"路線", "路線名=Minato Line\r\n駅数=3\r\n駅0001=Minatomachi\r\n駅0002=Shiomi"},
      {"Shiomi", "時刻表数=2\r\n時刻表0001=Shiomi平日Sannomiya方面"}},
     ""},
    {"the feed's own language (feed_lang) is the one asked for: its names, translations aside",
     with(baseFeed(), "feed_info.txt",
          "feed_publisher_name,feed_publisher_url,feed_lang\nMinato,http://x,JA\n",
          "translations.txt", std::string(gtfsHeader) + "stops,stop_name,ja,みなとまち,MIN,,\n"),
     "ja",
     "0001-みなと線",
     {{"路線", "路線名=みなと線\r\n駅数=3\r\n駅0001=港町"}},
     ""},
    {"feed_lang another language: the translations name the route files",
     with(englishFeed(japaneseByValue), "feed_info.txt",
          "feed_publisher_name,feed_publisher_url,feed_lang\nMinato,http://x,en\n"),
     "", "0001-みなと線", japaneseSections, ""},
    {"--language the feed has no names in: its own names, and a note",
     englishFeed(japaneseByValue),
     "ko",
     "0001-Minato Line",
     {{"路線", "路線名=Minato Line"}},
     "the feed has no names in \"ko\""},
    {"--language ja asked for on a feed without translations: a note",
     englishFeed(),
     "ja",
     "0001-Minato Line",
     {{"港町", "(no section [港町])"}},
     "the feed has no names in \"ja\""},
    {"Japanese not asked for, on a feed without translations: its own names, no note",
     englishFeed(),
     "",
     "0001-Minato Line",
     {{"Minatomachi", "時刻表数=1\r\n時刻表0001=Minatomachi平日Sannomiya方面"}},
     ""},
};

INSTANTIATE_TEST_SUITE_P(Rules, GtfsNames, ::testing::ValuesIn(nameCases), caseName<NameCase>);

// The same route is asked for by its name in routes.txt, by its translated name and by its
// route_id; each must select it while the output is named in Japanese.
TEST(GtfsNames, ARouteIsChosenByTheFeedsNamesAndByThoseOfTheRouteFiles) {
    for (const char* wanted : {"Minato Line", "みなと線", "R1"}) {
        // A new folder for each spelling, so that no route file of an earlier pass is there to be
        // found.
        TempFolder folder;
        FeedChoice choice;
        choice.routes = {wanted};
        const Converted got = convert(folder, englishFeed(japaneseByValue), choice);
        EXPECT_EQ(got.outcome, FeedOutcome::written) << wanted << ": " << got.warnings;
        EXPECT_EQ(got.files.size(), 1u) << wanted;
    }
}

TEST(GtfsNames, TheCommandTakesLanguageAndNotesAMissingOne) {
    TempFolder folder;
    // The feed is written by hand because convert() would also call the library; here the
    // conversion must come from the command itself, run inside the folder with relative paths.
    for (const auto& t : englishFeed(japaneseByValue)) folder.write("feed/" + t.first, t.second);
    const Outcome ja = run("gtfs --out ja feed", folder.path);
    EXPECT_EQ(ja.status, 0) << ja.err;
    EXPECT_EQ(ja.out, "ja/0001-みなと線.tdf\n");
    // The note on a missing language contains the word "names", so its absence shows that the
    // default language raised no such note.
    EXPECT_EQ(ja.err.find("names"), std::string::npos) << ja.err;
    const Outcome ko = run("gtfs --language ko --out ko feed", folder.path);
    // A language the feed lacks is not an error: the status stays 0, the file is written under the
    // feed's own names, and the note goes to the error stream, leaving the output stream with just
    // the path.
    EXPECT_EQ(ko.status, 0) << ko.err;
    EXPECT_EQ(ko.out, "ko/0001-Minato Line.tdf\n");
    EXPECT_NE(ko.err.find("feed: note: the feed has no names in \"ko\""), std::string::npos)
        << ko.err;
    const Outcome help = run("gtfs --help", folder.path);
    EXPECT_NE(help.out.find("--language LANG"), std::string::npos) << help.out;
}

}  // namespace
