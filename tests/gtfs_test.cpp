// `stavora gtfs`: small feeds made in each test, one for every rule of turning a feed into route
// files, read back from the files written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gtfs/convert_feed.h"
#include "gtfs/csv_reader.h"
#include "gtfs/frequency_runs.h"
#include "gtfs/id_index.h"
#include "platform/files.h"
#include "tests/cli_run.h"
#include "tests/gtfs_feeds.h"
#include "tests/support.h"

namespace {

// `count` departures in hour 08, one a minute from 08:00; those from `notedFrom` to before
// `notedTo` go to another end, whose name is `end`, and carry it as their note.
Tables hourLineFeed(int count, int notedFrom, int notedTo, const std::string& end) {
    std::string trips = "route_id,service_id,trip_id,direction_id\n", times = stopTimesHeader;
    for (int i = 0; i < count; ++i) {
        const std::string trip = "F" + std::to_string(i);
        trips += "R1,WK," + trip + ",0\n";
        char a[32];
        std::snprintf(a, sizeof a, "08:%02d:00", i);
        times += trip + "," + a + "," + a + ",MIN,1\n" + trip + ",09:30:00,09:30:00," +
                 (i >= notedFrom && i < notedTo ? "SHI" : "SAN") + ",2\n";
    }
    return with(baseFeed(), "trips.txt", trips, "stop_times.txt", times, "stops.txt",
                "stop_id,stop_name\nMIN,港町\nSHI," + end + "\nSAN,三宮\n");
}

// Sixty departures in hour 08, the first ten to another end named in seven bytes: as a person
// writes it the line is longer than the 258 bytes the import reads, as short as it can be it
// fits.
Tables longHourLine(const std::string& end = "Shiomi1") {
    return hourLineFeed(60, 0, 10, end);
}

// 23 departures, the last ten with a note of 19 bytes: as short as it can be with every note
// closed, the line is 259 bytes; with the last note left open to the line's end, 258.
const char lateEnd[] = "Shiomi-Depot-Number";
Tables lateNotesHourLine() {
    return hourLineFeed(23, 13, 23, lateEnd);
}

std::string lateNotesLine() {
    std::string line = "08=0";
    for (int m = 1; m < 13; ++m) line += " " + std::to_string(m);
    line += " ";
    for (int m = 13; m < 23; ++m) line += std::to_string(m) + "(" + lateEnd + (m < 22 ? ")" : "");
    return line;
}

std::string compactHourLine() {
    std::string line = "08=";
    // Two savings are at work here: minutes below 10 lose their leading zero, and the closing
    // bracket parts a minute from the next one, so no space is needed, not even before the 10.
    for (int m = 0; m < 10; ++m) line += std::to_string(m) + "(Shiomi1)";
    // Bare minutes still need a space between them; 59 ends the line and gets none.
    for (int m = 10; m < 60; ++m) line += std::to_string(m) + (m < 59 ? " " : "");
    return line;
}

// 港町 - 汐見 - 元町 - 三宮, the two between without times: 08:00:00, then 08:31:00 at 三宮.
Tables untimedStops() {
    return with(with(baseFeed(), "stops.txt",
                     "stop_id,stop_name\nMIN,港町\nSHI,汐見\nMOT,元町\nSAN,三宮\n"),
                "stop_times.txt",
                std::string(stopTimesHeader) +
                    "T1,08:00:00,08:00:00,MIN,1\nT1,,,SHI,2\nT1,,,MOT,3\n"
                    "T1,08:31:00,08:31:00,SAN,4\nT2,09:00:00,09:00:00,SAN,1\n"
                    "T2,09:10:00,09:10:00,MIN,2\n");
}

// ---- What a route file holds ----------------------------------------------------------

struct SectionCase {
    // Serves three ends: it names the test through caseName, is printed by PrintTo, and tells what
    // the case is about.
    const char* rule;
    Tables tables;
    const char* section;  // in the first route file
    // Compared whole with what section() returns, so it has no line end after its last line.
    std::string body;     // its lines, CR LF between them
};

// Shown by its rule: the case's bytes would show addresses that change from run to run.
void PrintTo(const SectionCase& c, std::ostream* os) {
    *os << c.rule;
}

class GtfsSections : public ::testing::TestWithParam<SectionCase> {};

// The outcome must be `written`, not `writtenWithLosses`, so a case also fails when the conversion
// gives the right section but reports a loss. The whole route file is printed on a mismatch, since
// the cause often lies in another section.
TEST_P(GtfsSections, TheRouteFileHoldsWhatTheFeedSays) {
    TempFolder folder;
    const SectionCase& c = GetParam();
    const Converted got = convert(folder, c.tables);
    ASSERT_EQ(got.outcome, FeedOutcome::written) << c.rule << "\n"
                                                 << got.warnings << got.result.error.text;
    ASSERT_FALSE(got.files.empty());
    EXPECT_EQ(section(got.files[0], c.section), c.body) << got.files[0];
}

const SectionCase sectionCases[] = {
    {"the route: its name, the stations in order", baseFeed(), "路線",
     "路線名=みなと線\r\n路線図=0001-みなと線-route.bmp\r\n駅数=3\r\n駅0001=港町\r\n駅0002="
     "汐見\r\n駅0003="
     "三宮"},
    {"a station: a timetable per direction with departures, named by where its trips end",
     baseFeed(), "汐見",
     "駅図=0001-みなと線-002-station.bmp\r\n時刻表数=2\r\n時刻表0001="
     "汐見平日三宮方面\r\n時刻表0002="
     "汐見平日港町方面"},
    {"the last stop of a trip has no departure of it", baseFeed(), "三宮",
     "駅図=0001-みなと線-003-station.bmp\r\n時刻表数=1\r\n時刻表0001=三宮平日港町方面"},
    {"departures in the hour lines", baseFeed(), "港町平日三宮方面", "08=05"},
    {"platforms with a parent_station are their station",
     with(with(baseFeed(), "stops.txt",
               "stop_id,stop_name,parent_station,stop_lat,stop_lon\n"
               "MIN,港町,,34.68,135.18\nMIN1,港町 1番線,MIN,34.68,135.18\n"
               "MIN2,港町 2番線,MIN,34.68,135.18\nSHI,汐見,,34.69,135.19\nSAN,三宮,,34.7,135.2\n"),
          "stop_times.txt",
          std::string(stopTimesHeader) +
              "T1,08:05:00,08:05:00,MIN1,1\nT1,08:10:00,08:10:00,SHI,2\n"
              "T1,08:15:00,08:15:00,SAN,3\nT2,09:00:00,09:00:00,SAN,1\n"
              "T2,09:05:00,09:05:00,SHI,2\nT2,09:10:00,09:10:00,MIN2,3\n"),
     "路線",
     "路線名=みなと線\r\n路線図=0001-みなと線-route.bmp\r\n駅数=3\r\n駅0001=港町\r\n駅0002="
     "汐見\r\n駅0003="
     "三宮"},
    {"a platform before its station, a stop no trip calls at, and a stop_id twice: its first row",
     with(with(baseFeed(), "stops.txt",
               "stop_id,stop_name,parent_station\nMIN1,港町 1番線,MIN\nX,使われない駅,\n"
               "MIN,港町,\nSHI,汐見,\nSHI,汐見二,\nSAN,三宮,\n"),
          "stop_times.txt",
          std::string(stopTimesHeader) + "T1,08:05:00,08:05:00,MIN1,1\nT1,08:10:00,08:10:00,SHI,2\n"
                                         "T1,08:15:00,08:15:00,SAN,3\n"),
     "路線",
     "路線名=みなと線\r\n路線図=0001-みなと線-route.bmp\r\n駅数=3\r\n駅0001=港町\r\n駅0002="
     "汐見\r\n駅0003=三宮"},
    {"CSV: quotes around commas, doubled quotes and a line break; CR LF; a byte-order mark; "
     "columns in another order, one unknown",
     with(baseFeed(), "stops.txt",
          "\xEF\xBB\xBFstop_lon,stop_name,zone,stop_id,stop_lat\r\n"
          "135.18,\"港町, 北\",Z,MIN,34.68\r\n135.19,\"汐\"\"見\"\"\",Z,SHI,34.69\r\n"
          "135.2,\"三\n宮\",Z,SAN,34.7\r\n"),
     "路線",
     "路線名=みなと線\r\n路線図=0001-みなと線-route.bmp\r\n駅数=3\r\n駅0001=港町, "
     "北\r\n駅0002=汐\"見\"\r\n駅0003=三 宮"},
    {"times as H:MM:SS; 00 and 24 in hour 24, in time order; past 24 wrapped",
     with(with(baseFeed(), "trips.txt",
               "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\nR1,WK,T2,1\nR1,WK,T3,0\n"
               "R1,WK,T4,0\nR1,WK,T5,0\n"),
          "stop_times.txt",
          std::string(stopTimesHeader) +
              "T1,24:10:00,24:10:00,MIN,1\nT1,24:20:00,24:20:00,SAN,2\n"
              "T3,0:05:00,0:05:00,MIN,1\nT3,0:15:00,0:15:00,SAN,2\n"
              "T4,25:10:00,25:10:00,MIN,1\nT4,25:20:00,25:20:00,SAN,2\n"
              "T5,5:35:00,5:35:00,MIN,1\nT5,5:45:00,5:45:00,SAN,2\n"
              "T2,09:00:00,09:00:00,SAN,1\nT2,09:10:00,09:10:00,MIN,2\n"),
     "港町平日三宮方面", "01=10\r\n05=35\r\n24=05 10"},
    {"stop_times in any order, by stop_sequence; the arrival where the departure is empty; "
     "nobody picked up at pickup_type 1",
     with(baseFeed(), "stop_times.txt",
          "trip_id,stop_sequence,stop_id,departure_time,arrival_time,pickup_type\n"
          "T1,30,SAN,,08:15:00,\nT1,10,MIN,,08:05:00,\nT1,20,SHI,08:11:00,08:10:00,1\n"
          "T2,2,SHI,09:05:00,09:05:00,0\nT2,1,SAN,09:00:00,09:00:00,\n"
          "T2,3,MIN,09:10:00,09:10:00,\n"),
     "汐見", "駅図=0001-みなと線-002-station.bmp\r\n時刻表数=1\r\n時刻表0001=汐見平日港町方面"},
    {"stops without times take them evenly between the times around them", untimedStops(),
     "元町平日三宮方面", "08=20"},
    {"the first stop without a time takes the first step after the time before it", untimedStops(),
     "汐見平日三宮方面", "08=10"},
    {"nobody picked up at pickup_type 1 at a stop without times: no departure there",
     with(baseFeed(), "stop_times.txt",
          "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type\n"
          "T1,08:05:00,08:05:00,MIN,1,\nT1,,,SHI,2,1\nT1,08:15:00,08:15:00,SAN,3,\n"
          "T2,09:00:00,09:00:00,SAN,1,\nT2,,,SHI,2,\nT2,09:10:00,09:10:00,MIN,3,\n"),
     "汐見", "駅図=0001-みなと線-002-station.bmp\r\n時刻表数=1\r\n時刻表0001=汐見平日港町方面"},
    {"frequencies: every headway from start_time while before end_time; by headway (exact_times "
     "empty), its first departure noted",
     with(with(baseFeed(), "frequencies.txt",
               "trip_id,start_time,end_time,headway_secs\nT1,19:00:00,22:00:00,1800\n"),
          "trips.txt", "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\nR1,WK,T2,1\n"),
     "汐見平日三宮方面", "19=05(約30分毎) 35\r\n20=05 35\r\n21=05 35"},
    {"frequencies by schedule (exact_times 1): no note; by headway (0): each run's first noted",
     with(baseFeed(), "frequencies.txt",
          "trip_id,start_time,end_time,headway_secs,exact_times\nT1,19:00:00,20:00:00,1800,1\n"
          "T1,20:00:00,21:00:00,600,0\nT1,21:00:00,21:01:00,45,\nT1,22:00:00,22:30:00,450,\n"),
     "汐見平日三宮方面",
     "19=05 35\r\n20=05(約10分毎) 15 25 35 45 55\r\n21=05(約45秒毎)\r\n22=05(約8分毎) 12 20 27"},
    {"a run by headway to another end: both in its first departure's note",
     with(with(baseFeed(), "frequencies.txt",
               "trip_id,start_time,end_time,headway_secs\nT3,10:00:00,10:10:00,600\n"),
          "trips.txt",
          "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\nR1,WK,T3,0\n"
          "R1,WK,T4,0\nR1,WK,T2,1\n",
          "stop_times.txt",
          std::string(stopTimesHeader) +
              "T1,08:05:00,08:05:00,MIN,1\nT1,08:15:00,08:15:00,SAN,2\n"
              "T4,08:25:00,08:25:00,MIN,1\nT4,08:35:00,08:35:00,SAN,2\n"
              "T3,07:00:00,07:00:00,MIN,1\nT3,07:05:00,07:05:00,SHI,2\n"
              "T2,09:00:00,09:00:00,SAN,1\nT2,09:10:00,09:10:00,MIN,2\n"),
     "港町平日三宮方面", "08=05 25\r\n10=00(汐見・約10分毎)"},
    {"a trip ending elsewhere than most carries a note: its headsign, else its last stop",
     with(with(baseFeed(), "trips.txt",
               "route_id,service_id,trip_id,trip_headsign,direction_id\n"
               "R1,WK,T1,,0\nR1,WK,T3,,0\nR1,WK,T4,汐見(車庫),0\nR1,WK,T5,,0\nR1,WK,T6,,0\n"
               "R1,WK,T2,,1\n"),
          "stop_times.txt",
          std::string(stopTimesHeader) +
              "T1,08:05:00,08:05:00,MIN,1\nT1,08:10:00,08:10:00,SHI,2\nT1,08:15:00,08:15:00,SAN,3\n"
              "T3,08:25:00,08:25:00,MIN,1\nT3,08:30:00,08:30:00,SHI,2\n"
              "T4,08:35:00,08:35:00,MIN,1\nT4,08:40:00,08:40:00,SHI,2\n"
              "T5,08:45:00,08:45:00,MIN,1\nT5,08:50:00,08:50:00,SAN,2\n"
              "T6,08:55:00,08:55:00,MIN,1\nT6,08:59:00,08:59:00,SAN,2\n"
              "T2,09:00:00,09:00:00,SAN,1\nT2,09:10:00,09:10:00,MIN,2\n"),
     "港町平日三宮方面", "08=05 25(汐見) 35(汐見（車庫）) 45 55"},
    {"the days of the week: Saturday 土曜, Sunday 日曜, both 土日 (no holiday added); "
     "calendar_dates alone",
     with(
         baseFeed(), "calendar.txt",
         "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,"
         "end_date\nSA,0,0,0,0,0,1,0,20260101,20261231\nSU,0,0,0,0,0,0,1,20260101,20261231\n"
         "WE,0,0,0,0,0,1,1,20260101,20261231\n",
         "trips.txt",
         "route_id,service_id,trip_id,direction_id\nR1,SA,T1,0\nR1,SU,T2,0\nR1,WE,T3,0\n"
         "R1,HOL,T4,0\n",
         "calendar_dates.txt", "service_id,date,exception_type\nHOL,20260105,1\n", "stop_times.txt",
         std::string(stopTimesHeader) + "T1,08:05:00,08:05:00,MIN,1\nT1,08:15:00,08:15:00,SAN,2\n"
                                        "T2,08:05:00,08:05:00,MIN,1\nT2,08:15:00,08:15:00,SAN,2\n"
                                        "T3,08:05:00,08:05:00,MIN,1\nT3,08:15:00,08:15:00,SAN,2\n"
                                        "T4,08:05:00,08:05:00,MIN,1\nT4,08:15:00,08:15:00,SAN,2\n"),
     "港町",
     "駅図=0001-みなと線-001-station.bmp\r\n時刻表数=4\r\n時刻表0001="
     "港町土曜三宮方面\r\n時刻表0002="
     "港町日曜三宮方面\r\n"
     "時刻表0003=港町月三宮方面\r\n時刻表0004=港町土日三宮方面"},
    {"a direction without direction_id: where the trip ends",
     with(baseFeed(), "trips.txt", "route_id,service_id,trip_id\nR1,WK,T1\nR1,WK,T2\n"), "汐見",
     "駅図=0001-みなと線-002-station.bmp\r\n時刻表数=2\r\n時刻表0001="
     "汐見平日三宮方面\r\n時刻表0002="
     "汐見平日港町方面"},
    {"names of sections are unique as the import compares them, ignoring ASCII case",
     with(baseFeed(), "stops.txt", "stop_id,stop_name\nMIN,Port\nSHI,PORT\nSAN,三宮\n"), "路線",
     "路線名=みなと線\r\n路線図=0001-みなと線-route.bmp\r\n駅数=3\r\n駅0001=Port\r\n駅0002=PORT "
     "2\r\n"
     "駅0003=三宮"},
    {"an hour line longer than the import reads is written as short as it can be", longHourLine(),
     "港町平日三宮方面", compactHourLine()},
    {"an hour line that fits only with its last note left open keeps every note",
     lateNotesHourLine(), "港町平日三宮方面", lateNotesLine()},
    {"names in quotes are written in quotes again, as the import takes one pair away",
     with(with(baseFeed(), "stops.txt",
               "stop_id,stop_name\nMIN,\"\"\"港町\"\"\"\nSHI,'汐見'\nSAN,三宮\n"),
          "routes.txt", "route_id,route_short_name,route_long_name\nR1,,\"\"\"みなと線\"\"\"\n"),
     "路線",
     "路線名=\"\"みなと線\"\"\r\n路線図=0001-_みなと線_-route.bmp\r\n駅数=3\r\n駅0001="
     "\"\"港町\"\"\r\n"
     "駅0002=\"'汐見'\"\r\n駅0003=三宮"},
    {"a stop of a shorter pattern is placed where its neighbours put it",
     with(with(baseFeed(), "stops.txt",
               "stop_id,stop_name\nMIN,港町\nSHI,汐見\nSAN,三宮\nMOT,元町\n"),
          "stop_times.txt",
          std::string(stopTimesHeader) +
              "T1,08:05:00,08:05:00,MIN,1\nT1,08:10:00,08:10:00,SHI,2\nT1,08:15:00,08:15:00,SAN,3\n"
              "T2,09:00:00,09:00:00,SAN,1\nT2,09:03:00,09:03:00,MOT,2\n"
              "T2,09:05:00,09:05:00,SHI,3\n"),
     "路線",
     "路線名=みなと線\r\n路線図=0001-みなと線-route.bmp\r\n駅数=4\r\n駅0001=港町\r\n駅0002="
     "汐見\r\n駅0003="
     "元町\r\n駅0004=三宮"},
};

// Making the test names needs only a `rule` in the case type, which is why one caseName serves the
// differing case types.
INSTANTIATE_TEST_SUITE_P(Rules, GtfsSections, ::testing::ValuesIn(sectionCases),
                         caseName<SectionCase>);

// ---- --date and --route -----------------------------------------------------------------

// Real dates of the Gregorian calendar only, counted from 1970-01-01; the days between two dates
// are those a calendar counts (leap days of years divisible by 4, not by 100 unless by 400).
TEST(GtfsDates, OnlyRealDatesAreDays) {
    const struct {
        const char* text;
        int32_t days;  // -1: no date
    } cases[] = {
        {"19700101", 0},     {"20000229", 11016}, {"20000301", 11017}, {"20240229", 19782},
        {"20241231", 20088}, {"20250101", 20089}, {"21000228", 47540}, {"21000229", -1},
        {"20230229", -1},    {"20260231", -1},    {"20260431", -1},    {"20261131", -1},
        {"20261301", -1},    {"20260100", -1},    {"20260132", -1},    {"2026011", -1},
        {"2026-01-05", -1},  {"20260105", 20458},
    };
    for (const auto& c : cases) {
        int32_t days = -1;
        const bool read = parseFeedDate(c.text, days);
        EXPECT_EQ(read, c.days >= 0) << c.text;
        if (read) {
            EXPECT_EQ(days, c.days) << c.text;
        }
    }
}

// The days a service runs, held at their edges: its end_date is a day it runs; a date both
// added and removed is removed. Each service's trips run one way, so the directions at 汐見 tell
// which services run (whatever their timetables are named).
TEST(GtfsChoice, TheEndDateIsADayOfServiceAndARemovedDateStaysRemoved) {
    const Tables feed =
        with(baseFeed(), "calendar.txt",
             "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,"
             "start_date,end_date\nWK,1,1,1,1,1,0,0,20260101,20260105\n"
             "SA,0,0,0,0,0,1,0,20260103,20260110\n",
             "calendar_dates.txt",
             "service_id,date,exception_type\nSA,20260103,2\nHOL,20260104,1\nHOL,20260104,2\n",
             "trips.txt",
             "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\nR1,SA,T2,1\nR1,HOL,T3,0\n");
    Tables withHoliday = feed;
    withHoliday["stop_times.txt"] += "T3,10:00:00,10:00:00,MIN,1\nT3,10:10:00,10:10:00,SAN,2\n";
    const struct {
        const char* date;  // empty: every day
        bool toSannomiya, toMinatomachi;
    } cases[] = {
        {"", true, true},            // 2026-01-10, SA's end_date, is the only Saturday left of it
        {"20260105", true, false},   // WK's end_date
        {"20260110", false, true},   // SA's end_date
        {"20260104", false, false},  // HOL's only date, added and removed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        TempFolder folder;
        FeedChoice choice;
        if (*c.date) {
            ASSERT_TRUE(parseFeedDate(c.date, choice.date));
        }
        const Converted got = convert(folder, withHoliday, choice);
        if (!c.toSannomiya && !c.toMinatomachi) {
            EXPECT_TRUE(got.files.empty()) << got.files[0];
            continue;
        }
        ASSERT_EQ(got.files.size(), 1u) << got.warnings;
        const std::string station = section(got.files[0], "汐見");
        EXPECT_EQ(station.find("三宮方面") != std::string::npos, c.toSannomiya) << station;
        EXPECT_EQ(station.find("港町方面") != std::string::npos, c.toMinatomachi) << station;
    }
}

TEST(GtfsChoice, ADateTakesTheServicesRunningThatDayWithCalendarDates) {
    Tables feed =
        with(with(baseFeed(), "calendar_dates.txt",
                  "service_id,date,exception_type\nWK,20260105,2\nHOL,20260105,1\n"),
             "trips.txt", "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\nR1,HOL,T2,1\n");
    TempFolder a, b;
    FeedChoice holiday;
    ASSERT_TRUE(parseFeedDate("20260105", holiday.date));  // a Monday, removed from WK
    const Converted onHoliday = convert(a, feed, holiday);
    ASSERT_EQ(onHoliday.files.size(), 1u) << onHoliday.warnings;
    EXPECT_EQ(section(onHoliday.files[0], "汐見"),
              "駅図=0001-みなと線-002-station.bmp\r\n時刻表数=1\r\n時刻表0001=汐見月港町方面");
    FeedChoice weekday;
    ASSERT_TRUE(parseFeedDate("20260106", weekday.date));
    const Converted onWeekday = convert(b, feed, weekday);
    ASSERT_EQ(onWeekday.files.size(), 1u);
    EXPECT_EQ(section(onWeekday.files[0], "汐見"),
              "駅図=0001-みなと線-002-station.bmp\r\n時刻表数=1\r\n時刻表0001=汐見平日三宮方面");
}

TEST(GtfsChoice, AServiceWhoseEveryDateIsRemovedAndADayWithoutServiceGiveNoTimetable) {
    Tables feed =
        with(baseFeed(), "calendar.txt",
             "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,"
             "start_date,end_date\nWK,1,1,1,1,1,0,0,20260101,20261231\n"
             "SA,0,0,0,0,0,1,0,20260103,20260109\n",
             "calendar_dates.txt", "service_id,date,exception_type\nSA,20260103,2\n", "trips.txt",
             "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\nR1,SA,T2,1\n");
    TempFolder a, b;
    const Converted every = convert(a, feed);
    ASSERT_EQ(every.files.size(), 1u) << every.warnings;
    EXPECT_EQ(section(every.files[0], "汐見"),
              "駅図=0001-みなと線-002-station.bmp\r\n時刻表数=1\r\n時刻表0001=汐見平日三宮方面");
    FeedChoice saturday;
    ASSERT_TRUE(parseFeedDate("20260110", saturday.date));
    const Converted none = convert(b, feed, saturday);
    EXPECT_TRUE(none.files.empty());
    EXPECT_EQ(none.outcome, FeedOutcome::writtenWithLosses);
    EXPECT_NE(none.warnings.find("no route file is written"), std::string::npos) << none.warnings;
}

TEST(GtfsChoice, RoutesAreChosenByIdOrEitherNameAndOneNamingNothingIsAWarning) {
    Tables feed =
        with(with(baseFeed(), "routes.txt",
                  "route_id,route_short_name,route_long_name\nR1,1,みなと線\nR2,2,山手線\n"
                  "R3,3,\n"),
             "trips.txt",
             "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\nR2,WK,T2,1\n"
             "R3,WK,T3,0\n");
    // Added to the base table and not put in its place, so that T1 and T2 keep their stop times.
    // Without a trip of its own R3 would have nothing to write.
    feed["stop_times.txt"] += "T3,10:00:00,10:00:00,MIN,1\nT3,10:10:00,10:10:00,SAN,2\n";
    TempFolder folder;
    FeedChoice choice;
    // One long name, one short name and one text that matches neither an id nor a name.
    choice.routes = {"山手線", "3", "R9"};
    const Converted got = convert(folder, feed, choice);
    ASSERT_EQ(got.files.size(), 2u);
    // The number in front counts the files written, not the rows of routes.txt: R2 is the second
    // route but the first chosen, so its file starts with 0001. Short and long name follow, and an
    // empty long name leaves no space behind.
    EXPECT_NE(got.result.routeFiles[0].find("0001-2 山手線.tdf"), std::string::npos);
    EXPECT_NE(got.result.routeFiles[1].find("0002-3.tdf"), std::string::npos);
    EXPECT_EQ(got.outcome, FeedOutcome::writtenWithLosses);
    EXPECT_NE(got.warnings.find("\"R9\""), std::string::npos) << got.warnings;
}

// ---- Limits and losses, each named ------------------------------------------------------

struct LossCase {
    const char* rule;
    Tables tables;
    // Together with `body` this holds both sides of a loss: what the user is told, and what was
    // kept in the file.
    const char* warning;  // a part of the warning
    const char* section;
    std::string body;  // a part of the section
};

// Shown by its rule: the case's bytes would show addresses that change from run to run.
void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.rule;
}

class GtfsLosses : public ::testing::TestWithParam<LossCase> {};

// A loss must not stop the conversion: the outcome tells of it, a warning names it and the route
// file is still there. Both texts are searched for as parts, so a case can pick the telling piece
// of a long section. A missing section cannot pass, as section() then returns its own message.
TEST_P(GtfsLosses, WhatIsLostIsNamedAndTheRestWritten) {
    TempFolder folder;
    const LossCase& c = GetParam();
    const Converted got = convert(folder, c.tables);
    ASSERT_EQ(got.outcome, FeedOutcome::writtenWithLosses) << got.result.error.text;
    EXPECT_NE(got.warnings.find(c.warning), std::string::npos) << got.warnings;
    ASSERT_FALSE(got.files.empty());
    EXPECT_NE(section(got.files[0], c.section).find(c.body), std::string::npos)
        << c.rule << "\n"
        << section(got.files[0], c.section);
}

// Sixty-one departures in hour 08 at sixty minutes: the 61st, at 08:00:01, to another end.
// The hour line kept: 00, 00(汐見), 01 ... 58, the 60 first in time order; then hour 09.
std::string sixtyKept() {
    // The first two entries and the minutes 1 to 58 make 60, so the departure dropped is the one
    // at 08:59, not the 61st trip of the feed. Hour 09 shows that the limit holds for one hour and
    // leaves the next alone.
    std::string line = "08=00 00(汐見)";
    for (int m = 1; m < 59; ++m) line += (m < 10 ? " 0" : " ") + std::to_string(m);
    return line + "\r\n09=10";
}

Tables sixtyOneDepartures() {
    std::string trips = "route_id,service_id,trip_id,direction_id\n";
    for (int i = 0; i < 61; ++i) trips += "R1,WK,F" + std::to_string(i) + ",0\n";
    std::string spread = stopTimesHeader;
    for (int i = 0; i < 61; ++i) {
        const std::string trip = "F" + std::to_string(i);
        char a[16];
        // Trips 0 to 59 give 08:00:00 to 08:59:00, and trip 60 gives 08:00:01. It stands last in
        // the table but second in time, so cutting by the feed's order would keep the wrong sixty.
        std::snprintf(a, sizeof a, "08:%02d:%02d", i % 60, i / 60);
        spread += trip + "," + a + "," + a + ",MIN,1\n" + trip + ",09:30:00,09:30:00," +
                  (i == 60 ? "SHI" : "SAN") + ",2\n";
    }
    // One more trip, in hour 09, to be found after the shortened hour line.
    trips += "R1,WK,G,0\n";
    spread += "G,09:10:00,09:10:00,MIN,1\nG,09:30:00,09:30:00,SAN,2\n";
    return with(with(baseFeed(), "trips.txt", trips), "stop_times.txt", spread);
}

// One trip calls at all the stations a minute apart from 05:00, so 257 stations end at 09:16.
// trips.txt is cut down to that trip, because the new stop times have none for T2.
Tables manyStations(int count) {
    std::string stops = "stop_id,stop_name\n", times = stopTimesHeader;
    for (int i = 0; i < count; ++i) {
        stops += "S" + std::to_string(i) + ",駅" + std::to_string(i) + "\n";
        char t[16];
        std::snprintf(t, sizeof t, "%02d:%02d:00", 5 + i / 60, i % 60);
        times += "T1," + std::string(t) + "," + t + ",S" + std::to_string(i) + "," +
                 std::to_string(i + 1) + "\n";
    }
    return with(with(with(baseFeed(), "stops.txt", stops), "stop_times.txt", times), "trips.txt",
                "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\n");
}

// A route counts toward the limit when it has trips, so each one gets a trip with two stops. The
// short name is the route's number, which lets the case see that the first route of the feed is
// the one in the first file.
Tables manyRoutes(int count) {
    std::string routes = "route_id,route_short_name,route_long_name\n";
    std::string trips = "route_id,service_id,trip_id,direction_id\n", times = stopTimesHeader;
    for (int i = 0; i < count; ++i) {
        const std::string r = std::to_string(i);
        routes += "R" + r + "," + r + ",\n";
        trips += "R" + r + ",WK,T" + r + ",0\n";
        times += "T" + r + ",08:00:00,08:00:00,MIN,1\nT" + r + ",08:10:00,08:10:00,SAN,2\n";
    }
    return with(with(with(baseFeed(), "routes.txt", routes), "trips.txt", trips), "stop_times.txt",
                times);
}

const LossCase lossCases[] = {
    {"more than 60 departures in one hour of a timetable", sixtyOneDepartures(),
     "has 61 departures in hour 08", "港町平日三宮方面", sixtyKept()},
    {"more than 255 stations in a route", manyStations(257),
     "has 257 stations, and a route file holds 255: the 2 after", "路線", "駅数=255\r\n"},
    {"more than 100 routes", manyRoutes(101), "has 101 routes with trips", "路線", "路線名=0"},
    {"a character without a code page 932 form becomes \"?\"",
     with(baseFeed(), "stops.txt",
          "stop_id,stop_name\nMIN,港町\xF0\x9F\x9A\x83\nSHI,汐見\nSAN,Caf\xC3\xA9\xC4\x9B\n"),
     "U+1F683 has no form in code page 932", "路線", "駅0001=港町??\r\n"},
    // Code page 932's edge characters as text/cp932_text.h converts them (tests/text_test.cpp).
    {"the edge characters of code page 932 as every conversion gives them",
     with(baseFeed(), "stops.txt", "stop_id,stop_name\nMIN,\\~ｱﾟ≒髙é\nSHI,汐見\nSAN,三宮\n"),
     "U+00E9 has no form in code page 932", "路線", "駅0001=\\~ｱﾟ≒髙?\r\n"},
    // With notes of ten bytes even the shortest line is too long: its last notes go.
    {"an hour line longer than the import reads even as short as it can be",
     longHourLine("Shiomi1234"), "its last 2 notes are dropped", "港町平日三宮方面",
     "7(Shiomi1234)8 9 10 11"},
    {"a name longer than 255 bytes is cut",
     with(baseFeed(), "routes.txt",
          "route_id,route_short_name,route_long_name\nR1,," + std::string(100, 'x') +
              std::string(60, 'x') +
              "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ"
              "まみむめもやゆよらりるれろわをんアイウエオカキクケコ\n"),
     "is longer than 255 bytes in code page 932 and is cut", "路線", "をんア\r\n"},
};

const LossCase frequencyLosses[] = {
    {"a run that ends before it starts is left out, and the others of its trip run",
     with(baseFeed(), "frequencies.txt",
          "trip_id,start_time,end_time,headway_secs\nT1,19:00:00,18:00:00,1800\n"
          "T1,20:00:00,21:00:00,1800\n"),
     "the run of trip \"T1\" ends at 18:00:00, not after it starts at 19:00:00: it is left out",
     "汐見平日三宮方面", "20=05(約30分毎) 35"},
    {"a trip whose every run is left out runs no departure",
     with(baseFeed(), "frequencies.txt",
          "trip_id,start_time,end_time,headway_secs\nT1,19:00:00,19:00:00,1800\n"),
     "the run of trip \"T1\" ends at 19:00:00, not after it starts", "汐見",
     "時刻表数=1\r\n時刻表0001=汐見平日港町方面"},
    {"a run longer than a day: its first 24 hours",
     with(baseFeed(), "frequencies.txt",
          "trip_id,start_time,end_time,headway_secs\nT1,06:00:00,36:00:00,3600\n"),
     "longer than the day a timetable holds", "汐見平日三宮方面",
     "01=05\r\n02=05\r\n03=05\r\n04=05\r\n05=05\r\n06=05(約60分毎)\r\n07=05"},
};

INSTANTIATE_TEST_SUITE_P(Frequencies, GtfsLosses, ::testing::ValuesIn(frequencyLosses),
                         caseName<LossCase>);

INSTANTIATE_TEST_SUITE_P(Limits, GtfsLosses, ::testing::ValuesIn(lossCases), caseName<LossCase>);

// ---- Frequencies bounded by what a timetable holds ---------------------------------------

// A run gives one departure a minute, no minute of the day twice, however long or dense it is
// (the reading cuts it at a day, but the bound holds without that): 24 x 60 at most, and only a
// run's noted first departure beside them.
TEST(GtfsFrequencies, ARunGivesNoMoreDeparturesThanATimetableHolds) {
    const struct {
        const char* rule;
        std::vector<FeedFrequency> runs;
        int32_t offset;
        size_t count, noted;
    } cases[] = {
        {"every second to 999:59:59", {{5 * 3600, 3599999, 1, false}}, 7, 1440, 1},
        {"every 7 s for a day, by schedule", {{0, 86400, 7, true}}, 0, 1440, 0},
        {"every 90 s for an hour: each one", {{3600, 7200, 90, false}}, 30, 40, 1},
        {"two runs over the same hours, by headway",
         {{0, 86400, 60, false}, {0, 86400, 30, false}},
         0,
         1441,
         2},
        {"a stop before 00:00:00 of a run: those before it left out",
         {{0, 600, 120, true}},
         -300,
         2,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        size_t count = 0, noted = 0;
        std::vector<bool> minutes(24 * 60);
        forEachRunDeparture(c.runs, c.offset, [&](int32_t time, int32_t headway) {
            EXPECT_GE(time, 0);
            ++count;
            if (headway != 0) {
                ++noted;
                return;
            }
            EXPECT_FALSE(minutes[static_cast<size_t>(time / 60 % 1440)]) << time;
            minutes[static_cast<size_t>(time / 60 % 1440)] = true;
        });
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(noted, c.noted);
    }
}

// One run every second to 999:59:59 on a trip of 100 stops, a feed of a few KB: every timetable
// holds the 24 hours of 60 minutes it can, from its first departure, noted, and the run's cut is
// told at its line.
TEST(GtfsFrequencies, ARunToHour999EverySecondWritesADayOfMinutes) {
    std::string stops = "stop_id,stop_name\n", times = stopTimesHeader;
    for (int i = 0; i < 100; ++i) {
        stops += "S" + std::to_string(i) + ",駅" + std::to_string(i) + "\n";
        char t[16];
        std::snprintf(t, sizeof t, "05:%02d:00", i / 2);
        times += "T1," + std::string(t) + "," + t + ",S" + std::to_string(i) + "," +
                 std::to_string(i + 1) + "\n";
    }
    const Tables feed =
        with(baseFeed(), "stops.txt", stops, "stop_times.txt", times, "trips.txt",
             "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\n", "frequencies.txt",
             "trip_id,start_time,end_time,headway_secs\nT1,05:00:00,999:59:59,1\n");
    TempFolder folder;
    const Converted got = convert(folder, feed);
    ASSERT_EQ(got.outcome, FeedOutcome::writtenWithLosses) << got.result.error.text;
    ASSERT_EQ(got.result.warnings.size(), 1u) << got.warnings;
    const FeedProblem& cut = got.result.warnings[0];
    EXPECT_EQ(cut.file.substr(cut.file.rfind('/') + 1), "frequencies.txt");
    EXPECT_EQ(cut.line, 2u);
    EXPECT_EQ(cut.column, 13u);
    ASSERT_EQ(got.files.size(), 1u);
    const struct {
        const char* timetable;
        int firstMinute;  // in hour 05: where its run starts, noted
    } timetables[] = {{"駅0平日駅99方面", 0}, {"駅50平日駅99方面", 25}, {"駅98平日駅99方面", 49}};
    for (const auto& t : timetables) {
        SCOPED_TRACE(t.timetable);
        const std::string hours = section(got.files[0], t.timetable) + "\r\n";
        for (int key = 1; key <= 24; ++key) {
            char line[8];
            std::snprintf(line, sizeof line, "%02d=", key);
            std::string expected = line;
            for (int m = 0; m < 60; ++m) {
                expected += (m == 0 ? "" : " ") + std::string(m < 10 ? "0" : "") +
                            std::to_string(m) + (key == 5 && m == t.firstMinute ? "(約1秒毎)" : "");
            }
            EXPECT_NE(hours.find(expected + "\r\n"), std::string::npos) << expected << "\n"
                                                                        << hours.substr(0, 600);
        }
    }
}

// ---- Malformed feeds: an error at its file, line and column, nothing written -----------

struct MalformedCase {
    const char* rule;
    Tables tables;
    const char* file;  // the table the error names
    uint32_t line, column;
    const char* text;  // a part of the error
};

// Shown by its rule: the case's bytes would show addresses that change from run to run.
void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.rule;
}

class GtfsMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(GtfsMalformed, TheErrorNamesItsPlaceAndNothingIsWritten) {
    TempFolder folder;
    const MalformedCase& c = GetParam();
    const Converted got = convert(folder, c.tables);
    EXPECT_EQ(got.outcome, FeedOutcome::malformed);
    const FeedProblem& e = got.result.error;
    // Cuts the path down to its last part, as the temporary folder differs from run to run.
    // Without a slash, rfind gives npos, and adding 1 wraps it to 0, which keeps the whole text.
    EXPECT_EQ(e.file.substr(e.file.rfind('/') + 1), c.file) << e.file;
    EXPECT_EQ(e.line, c.line) << e.text;
    EXPECT_EQ(e.column, c.column) << e.text;
    EXPECT_NE(e.text.find(c.text), std::string::npos) << e.text;
    // Not even the output folder may be there, so an error must come before it is made.
    EXPECT_FALSE(fileExists(folder.file("out")));
}

const MalformedCase malformedCases[] = {
    {"an unclosed quote",
     with(baseFeed(), "stops.txt", "stop_id,stop_name\nMIN,港町\nSHI,\"汐見\nSAN,三宮\n"),
     "stops.txt", 3, 5, "never closed"},
    {"a missing required column", with(baseFeed(), "trips.txt", "route_id,trip_id\nR1,T1\n"),
     "trips.txt", 1, 1, "service_id is missing"},
    {"a time that is no time",
     with(baseFeed(), "stop_times.txt",
          std::string(stopTimesHeader) + "T1,08:05:00,08:05:00,MIN,1\nT1,8:61:00,x,SHI,2\n"),
     "stop_times.txt", 3, 12, "\"x\" is no time"},
    {"a time whose minutes pass 59, in an arrival beside a departure that is one",
     with(
         baseFeed(), "stop_times.txt",
         std::string(stopTimesHeader) + "T1,08:05:00,08:05:00,MIN,1\nT1,08:61:00,08:11:00,SHI,2\n"),
     "stop_times.txt", 3, 4, "\"08:61:00\" is no time"},
    {"a time whose seconds pass 59",
     with(baseFeed(), "stop_times.txt",
          std::string(stopTimesHeader) + "T1,08:05:00,08:05:60,MIN,1\n"),
     "stop_times.txt", 2, 13, "\"08:05:60\" is no time"},
    {"a date that no month has, in calendar.txt",
     with(baseFeed(), "calendar.txt",
          "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,"
          "end_date\nWK,1,1,1,1,1,0,0,20230101,20230230\n"),
     "calendar.txt", 2, 27, "\"20230230\" is no date"},
    {"February 29th of a year that is no leap year, in calendar_dates.txt",
     with(baseFeed(), "calendar_dates.txt",
          "service_id,date,exception_type\nWK,20240229,2\nWK,21000229,2\n"),
     "calendar_dates.txt", 3, 4, "\"21000229\" is no date"},
    {"a NUL byte in a field",
     with(baseFeed(), "stops.txt",
          "stop_id,stop_name\nMIN,港町\nSHI,汐" + std::string(1, '\0') + "見\nSAN,三宮\n"),
     "stops.txt", 3, 6, "a NUL byte in a field"},
    {"a NUL byte in a quoted field of stop_times.txt",
     with(baseFeed(), "stop_times.txt",
          std::string(stopTimesHeader) + "T1,08:05:00,08:05:00,MIN,1\n\"T1" + std::string(1, '\0') +
              "\",08:10:00,08:10:00,SHI,2\n"),
     "stop_times.txt", 3, 4, "a NUL byte in a field"},
    {"exact_times neither 0 nor 1",
     with(baseFeed(), "frequencies.txt",
          "trip_id,start_time,end_time,headway_secs,exact_times\nT1,19:00:00,20:00:00,600,2\n"),
     "frequencies.txt", 2, 26, "exact_times \"2\" is neither 0 nor 1"},
    {"a NUL byte in translations.txt",
     with(baseFeed(), "translations.txt",
          "trans_id,lang,translation\n港町,en,Minato" + std::string(1, '\0') + "machi\n"),
     "translations.txt", 2, 13, "a NUL byte in a field"},
    {"translations.txt of neither form",
     with(baseFeed(), "translations.txt", "name,language,translation\n港町,en,Minatomachi\n"),
     "translations.txt", 1, 1, "neither table_name"},
    {"translations.txt of the GTFS form without a column it needs",
     with(baseFeed(), "translations.txt", "table_name,field_name,translation\nstops,stop_name,x\n"),
     "translations.txt", 1, 1, "the required column language is missing"},
    {"a translation of a name that names neither its record nor the text, in any language",
     with(baseFeed(), "translations.txt",
          "table_name,field_name,language,translation,record_id,field_value\n"
          "stops,stop_name,ja,港町,MIN,\nstops,stop_name,ko,미나토,,\n"),
     "translations.txt", 3, 1, "names neither the record"},
    {"a required file missing",
     [] {
         Tables t = baseFeed();
         t.erase("stop_times.txt");
         return t;
     }(),
     "feed", 0, 0, "has no stop_times.txt"},
};

INSTANTIATE_TEST_SUITE_P(Feeds, GtfsMalformed, ::testing::ValuesIn(malformedCases),
                         caseName<MalformedCase>);

// A feed's every stop is held while it is read: past the limit the feed is refused at the first
// stop over it, a stop_id given again counting no new stop.
TEST(GtfsStops, AFeedOfMoreStopsThanTheLimitIsRefusedAtTheFirstOnePast) {
    const Tables feed = with(baseFeed(), "stops.txt",
                             "stop_id,stop_name\nMIN,港町\nSHI,汐見\nMIN,港町\nSAN,三宮\n");
    FeedChoice choice;
    choice.stopLimit = 3;
    TempFolder held;
    EXPECT_EQ(convert(held, feed, choice).outcome, FeedOutcome::written);
    choice.stopLimit = 2;
    TempFolder refused;
    const Converted got = convert(refused, feed, choice);
    EXPECT_EQ(got.outcome, FeedOutcome::malformed);
    const FeedProblem& e = got.result.error;
    EXPECT_EQ(e.file.substr(e.file.rfind('/') + 1), "stops.txt");
    EXPECT_EQ(e.line, 5u);
    EXPECT_EQ(e.column, 1u);
    EXPECT_NE(e.text.find("more than 2 stops"), std::string::npos) << e.text;
    EXPECT_FALSE(fileExists(refused.file("out")));
}

// ---- Zipped feeds, and hostile ones ------------------------------------------------------

// Writes the zip `zip` in `folder` with Python's zipfile (an independent writer): each table of
// `tables` as the entry `prefix` + its name, deflated; then `python` (more statements over `z`,
// the open ZipFile) before it is closed. False when Python fails.
bool writeZip(const TempFolder& folder, const std::string& zip, const Tables& tables,
              const std::string& prefix, const std::string& python = std::string()) {
    // The tables go through files of their own instead of being put into the script, so quotes and
    // line breaks in them need no escaping. The parts have plain numbers as names; the table's
    // name appears in the zip alone.
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    int n = 0;
    for (const auto& t : tables) {
        const std::string file = folder.write("zip-parts/" + std::to_string(n++), t.second);
        script += "z.write('" + file + "', '" + prefix + t.first + "', zipfile.ZIP_DEFLATED)\n";
    }
    // The extra statements must run before close(), which writes the zip's directory: an entry
    // added by them is then listed like the others. They have to end with a line break, or close()
    // would join their last line.
    script += python + "z.close()\n";
    const std::string scriptPath = folder.write("make-zip.py", script);
    return std::system(
               ("/usr/bin/python3 '" + scriptPath + "' '" + folder.file(zip) + "'").c_str()) == 0;
}

FeedOutcome convertZip(const TempFolder& folder, const std::string& zip, FeedResult& result) {
    // The output folder is named after the zip, so it stays apart from the "out" that convert()
    // writes in the same folder.
    return convertFeed(folder.file(zip), {}, folder.file("out-" + zip), result);
}

// In the root or in one folder, with files of no feed beside it (a Mac's "__MACOSX/" and its
// "._" files), and with a comment that holds the signature of the zip's end record (the record
// is the one whose comment ends the file).
TEST(GtfsZip, AZippedFeedInTheRootOrInOneFolderWritesWhatItsFolderWrites) {
    TempFolder folder;
    const Converted fromFolder = convert(folder, baseFeed());
    ASSERT_EQ(fromFolder.outcome, FeedOutcome::written);
    const struct {
        const char* prefix;
        const char* python;
    } zips[] = {
        {"", ""},
        {"feed-2026/",
         "z.writestr('__MACOSX/feed-2026/._stops.txt', 'x')\n"
         "z.writestr('__MACOSX/._feed-2026', 'x')\nz.writestr('feed-2026/README.md', 'x')\n"},
        {"", "z.comment = b'PK\\x05\\x06' + bytes(18) + b' is the end record signature'\n"},
    };
    for (const auto& zip : zips) {
        SCOPED_TRACE(zip.python);
        const char* prefix = zip.prefix;
        ASSERT_TRUE(writeZip(folder, "feed.zip", baseFeed(), prefix, zip.python));
        FeedResult result;
        EXPECT_EQ(convertZip(folder, "feed.zip", result), FeedOutcome::written)
            << result.error.text;
        ASSERT_EQ(result.routeFiles.size(), 1u);
        EXPECT_EQ(utf8(readFile(result.routeFiles[0])), fromFolder.files[0]) << prefix;
        std::remove(folder.file("feed.zip").c_str());
        folderRemoveWritten(folder.file("out-feed.zip").c_str());
    }
}

struct HostileZip {
    const char* rule;
    std::string python;       // what more goes into the zip, or is done to it after
    std::string patch;        // Python run over the zip's bytes `b` after it is written
    const char* error;        // a part of the error
    const char* prefix = "";  // the folder of the feed's tables in the zip
};

// Shown by its rule: the case's bytes would show addresses that change from run to run.
void PrintTo(const HostileZip& c, std::ostream* os) {
    *os << c.rule;
}

class GtfsHostileZips : public ::testing::TestWithParam<HostileZip> {};

TEST_P(GtfsHostileZips, AreRefusedAndNothingIsWritten) {
    TempFolder folder;
    const HostileZip& c = GetParam();
    ASSERT_TRUE(writeZip(folder, "feed.zip", baseFeed(), c.prefix, c.python));
    if (!c.patch.empty()) {
        const std::string script = folder.write(
            "patch.py", "import sys\np = sys.argv[1]\nb = bytearray(open(p, 'rb').read())\n" +
                            c.patch + "open(p, 'wb').write(b)\n");
        ASSERT_EQ(
            std::system(
                ("/usr/bin/python3 '" + script + "' '" + folder.file("feed.zip") + "'").c_str()),
            0);
    }
    FeedResult result;
    EXPECT_EQ(convertZip(folder, "feed.zip", result), FeedOutcome::malformed) << c.rule;
    const FeedProblem& e = result.error;
    const std::string error = e.file.substr(e.file.rfind('/') + 1) + ":" + std::to_string(e.line) +
                              ":" + std::to_string(e.column) + ": " + e.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.rule << ": " << error;
    EXPECT_FALSE(fileExists(folder.file("out-feed.zip")));
}

const HostileZip hostileZips[] = {
    {"an entry named ../x", "z.writestr('../x', 'planted')\n", "",
     "feed.zip:0:0: holds an entry named \"../x\", which is no safe name"},
    {"a truncated zip", "", "b = b[:len(b) // 2]\n", "neither a folder nor a zip"},
    {"no zip at all", "", "b = bytearray(b'stop_id,stop_name\\n')\n", "neither a folder nor a zip"},
    // 300 MB of stop times in a few hundred KB, one record without end: refused once it passes
    // the 1 MiB a record may take, never held whole.
    {"a zip bomb",
     "bomb = zipfile.ZipInfo('frequencies.txt')\nbomb.compress_type = zipfile.ZIP_DEFLATED\n"
     "with z.open(bomb, 'w', force_zip64=True) as f:\n"
     "    f.write(b'trip_id,start_time,end_time,headway_secs\\nT1,')\n"
     "    for _ in range(300): f.write(b'9' * 1000000)\n",
     "", "frequencies.txt:2:1: a record longer than 1 MiB"},
    {"the files of two feeds, one in the root and one in a folder",
     "z.writestr('old/stops.txt', 'stop_id,stop_name\\nX,X\\n')\n", "",
     "feed.zip:0:0: holds \"agency.txt\" and \"old/stops.txt\", the files of feeds in two "
     "places"},
    {"the files of two feeds in two folders",
     "z.writestr('feed-2025/calendar.txt', 'service_id\\n')\n", "",
     "holds \"feed-2026/agency.txt\" and \"feed-2025/calendar.txt\"", "feed-2026/"},
    {"one name twice, compared ignoring case",
     "z.writestr('Stops.TXT', 'stop_id,stop_name\\nX,X\\n')\n", "",
     "feed.zip:0:0: holds \"stops.txt\" and \"Stops.TXT\", one name twice"},
};

INSTANTIATE_TEST_SUITE_P(Feeds, GtfsHostileZips, ::testing::ValuesIn(hostileZips),
                         caseName<HostileZip>);

// ---- The CSV reader, fed a byte at a time as well as whole --------------------------------

std::vector<std::vector<std::string>> records(const std::string& text, size_t chunk,
                                              CsvError* error = nullptr) {
    // Field texts are copied into strings as the records come, so the result does not lean on the
    // reader's buffers. `chunk` must not be 0, or the loop would not move on.
    std::vector<std::vector<std::string>> out;
    CsvReader reader;
    reader.sink = [&](const std::vector<CsvField>& fields) {
        out.emplace_back();
        for (const CsvField& f : fields) out.back().emplace_back(f.text);
        return true;
    };
    bool ok = true;
    for (size_t at = 0; ok && at < text.size(); at += chunk) {
        // The last piece is shorter when the text is no multiple of `chunk`; without the min the
        // reader would run past its end.
        ok = csvFeed(reader, text.data() + at, std::min(chunk, text.size() - at));
    }
    // The end has to be told: a last record without a line break comes out here, and a quote still
    // open becomes an error. After a failed feed it is skipped, so the first error stands.
    ok = ok && csvFinish(reader);
    if (error) *error = reader.error;
    return out;
}

TEST(GtfsCsv, EveryChunkingReadsTheSameRecords) {
    // Holds what a chunk's end could break apart: the three-byte mark, CR LF, a doubled quote and
    // a line break within quotes. The blank line gives no record, "end,," gives three fields, and
    // the quoted CR LF stays as it is.
    const std::string text =
        "\xEF\xBB\xBF"
        "a,b,c\r\n\"x,1\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n\r\nend,,\nlast";
    const std::vector<std::vector<std::string>> expected = {
        {"a", "b", "c"}, {"x,1", "say \"hi\"", "two\r\nlines"}, {"end", "", ""}, {"last"}};
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, text.size()}) {
        EXPECT_EQ(records(text, chunk), expected) << "chunks of " << chunk;
    }
}

TEST(GtfsCsv, ColumnsCountCharactersAndAnOpenQuoteIsAnErrorAtIt) {
    CsvError error;
    // Chunks of five bytes split 名 after its second byte. The quote is the sixth character of its
    // line but the tenth byte, so a column of 6 shows that characters are counted, also across
    // chunks. The line breaks after the quote do not move the error.
    records("id,名前\n1,港町,\"open\n\n", 5, &error);
    EXPECT_EQ(error.line, 2u);
    EXPECT_EQ(error.column, 6u);
    EXPECT_NE(error.text.find("never closed"), std::string::npos);
}

// ---- The command ------------------------------------------------------------------------

// Short ids are held whole in their slots and longer ones split after eight bytes: ids of every
// length up to past sixteen, alike but for their length, their last byte or a byte in the middle,
// and enough of them to make the table grow, each find its own value and nothing else.
TEST(GtfsIds, EveryIdFindsItsOwnIndexWhateverItsLength) {
    // The empty id counts as one, each length from 1 to 19 gives four more and the loop below
    // 3000, so 3077 different ids go in.
    std::vector<std::string> ids;
    const std::string base = "ABCDEFGHIJKLMNOPQRS";
    for (size_t n = 0; n <= base.size(); ++n) {
        ids.push_back(base.substr(0, n));
        if (n == 0) continue;
        std::string last = ids.back(), middle = ids.back();
        last.back() = 'z';
        middle[n / 2] = 'y';
        ids.push_back(last);
        if (middle != last && middle != base.substr(0, n)) ids.push_back(middle);
        // As long as its neighbour but ending in a zero byte: it differs from the id one byte
        // shorter by that byte alone, so an index that pads short ids with zeros and ignores the
        // length would mix the two up.
        ids.push_back(base.substr(0, n - 1) + '\0');
    }
    for (int i = 0; i < 3000; ++i) ids.push_back("T" + std::to_string(i));
    IdIndex index;
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(index.add(ids[i], static_cast<uint32_t>(i))) << ids[i];
    }
    EXPECT_EQ(index.size(), ids.size());
    // Looked up after all are in, so an id lost or given another's value while the table grew
    // shows here. Adding an id again must be refused, whatever value comes with it.
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(index.find(ids[i]), i) << "id " << i;
        EXPECT_FALSE(index.add(ids[i], 0)) << "id " << i;
    }
    // Near misses: one byte longer than the longest id, one number past the last, and the same
    // first eight bytes as a stored id with a different ninth.
    for (const char* absent : {"ABCDEFGHIJKLMNOPQRSx", "T3000", "ABCDEFGHx", "x", "ABCx"}) {
        EXPECT_EQ(index.find(absent), IdIndex::none) << absent;
    }
}

TEST(GtfsCommand, ExitStatusesMessagesAndTheListOfFiles) {
    setenv("STAVORA_TODAY", "20260601", 1);  // the feed's edition in force: nothing to note
    TempFolder folder;
    for (const auto& t : baseFeed()) folder.write("feed/" + t.first, t.second);
    const Outcome clean = run("gtfs --out out feed", folder.path);
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, "out/0001-みなと線.tdf\n");
    EXPECT_EQ(clean.err, "");

    folder.write("lossy/stops.txt",
                 "stop_id,stop_name\nMIN,港町\x1B[31m\xF0\x9F\x9A\x83\nSHI,汐見\nSAN,三宮\n");
    for (const auto& t : baseFeed()) {
        if (t.first != "stops.txt") folder.write("lossy/" + t.first, t.second);
    }
    const Outcome lossy = run("gtfs --out out2 lossy", folder.path);
    EXPECT_EQ(lossy.status, 1);
    EXPECT_NE(lossy.err.find("lossy: warning: the station's name \"港町\\x1B[31m🚃\": U+1F683"),
              std::string::npos)
        << lossy.err;

    folder.write("bad/stops.txt", "stop_id,stop_name\nMIN,\"港町\n");
    for (const auto& t : baseFeed()) {
        if (t.first != "stops.txt") folder.write("bad/" + t.first, t.second);
    }
    const Outcome bad = run("gtfs --out out3 bad", folder.path);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "bad/stops.txt:2:5: error: a quoted field is never closed\n");
    EXPECT_EQ(bad.out, "");
    EXPECT_FALSE(fileExists(folder.file("out3")));

    const Outcome date = run("gtfs --date 2026-01-05 feed", folder.path);
    EXPECT_EQ(date.status, 2);
    const Outcome noDay = run("gtfs --date 20260231 --out out5 feed", folder.path);
    EXPECT_EQ(noDay.status, 2);
    EXPECT_NE(noDay.err.find("--date takes a day as YYYYMMDD, not 20260231"), std::string::npos)
        << noDay.err;
    EXPECT_FALSE(fileExists(folder.file("out5")));
    const Outcome routes = run("gtfs --route R1 --route=R2 --out out4 feed", folder.path);
    EXPECT_EQ(routes.status, 1) << routes.err;  // R2 names nothing
    EXPECT_EQ(routes.out, "out4/0001-みなと線.tdf\n");
    unsetenv("STAVORA_TODAY");
}

// What the import reads back from the route files written, as dump shows the database: the
// names in quotes with their quotes, and the note left open at the line's end.
TEST(GtfsCommand, TheImportReadsBackWhatTheFeedSays) {
    const struct {
        const char* rule;
        Tables tables;
        std::string dumped;  // a piece of dump's output
    } cases[] = {
        {"names in quotes",
         with(baseFeed(), "stops.txt",
              "stop_id,stop_name\nMIN,\"\"\"港町\"\"\"\nSHI,汐見\nSAN,三宮\n"),
         "  station 2 \"\"港町\"\", map 160x160, 3200 bytes\n    timetable 3 "
         "\"\"港町\"平日三宮方面\"\n"
         "      08: 05\n"},
        {"a note left open", lateNotesHourLine(),
         std::string(" 21(") + lateEnd + ") 22(" + lateEnd + ")\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TempFolder folder;
        for (const auto& t : c.tables) folder.write("feed/" + t.first, t.second);
        const Outcome written = run("gtfs --out out feed", folder.path);
        ASSERT_EQ(written.status, 0) << written.err;
        const Outcome converted = run("convert --out db out/*.tdf", folder.path);
        EXPECT_EQ(converted.status, 0) << converted.err;
        const Outcome dumped = run("dump db/StavoraDB.PDB", folder.path);
        EXPECT_NE(dumped.out.find(c.dumped), std::string::npos) << dumped.out;
    }
}

// The pictures each route file in `folder` names (路線図, 駅図), by the route file's name and the
// picture's, with the picture's bytes; a name without its file has the bytes "(missing)".
std::map<std::string, std::string> namedPictures(const std::string& folder) {
    std::map<std::string, std::string> named;
    for (const std::string& name : folderFileNames(folder.c_str())) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tdf") != 0) continue;
        const std::string text = utf8(readFile(folder + "/" + name));
        for (size_t at = 0; (at = text.find("図=", at)) != std::string::npos;) {
            at += std::string("図=").size();
            const std::string picture = text.substr(at, text.find("\r\n", at) - at);
            const std::string path = folder + "/" + picture;
            named[name + " " + picture] = fileExists(path) ? readFile(path) : "(missing)";
        }
    }
    return named;
}

// A second run into the folder of the first, for one route only: the route files of the first
// stay, each naming the pictures of its own route; they and any other picture of an earlier run
// are named in notes, nothing removed; files of other names are left unsaid.
TEST(GtfsCommand, ARunIntoTheFolderOfAnEarlierOneLeavesEveryRouteFileWithItsOwnPictures) {
    TempFolder folder;
    const Tables feed =
        with(baseFeed(), "routes.txt",
             "route_id,route_short_name,route_long_name\nR1,,みなと線\nR2,,山手線\n", "trips.txt",
             "route_id,service_id,trip_id,direction_id\nR1,WK,T1,0\nR2,WK,T2,1\n", "stop_times.txt",
             std::string(stopTimesHeader) +
                 "T1,08:05:00,08:05:00,MIN,1\nT1,08:15:00,08:15:00,SAN,2\n"
                 "T2,09:00:00,09:00:00,SAN,1\nT2,09:05:00,09:05:00,SHI,2\n"
                 "T2,09:10:00,09:10:00,MIN,3\n");
    for (const auto& t : feed) folder.write("feed/" + t.first, t.second);
    setenv("STAVORA_TODAY", "20260601", 1);  // the feed's edition in force: nothing to note
    const Outcome all = run("gtfs --out out feed", folder.path);
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "out/0001-みなと線.tdf\nout/0002-山手線.tdf\n");
    EXPECT_EQ(all.err, "") << "a new folder holds no file of an earlier run";
    const std::map<std::string, std::string> first = namedPictures(folder.file("out"));
    EXPECT_EQ(first.size(), 7u);  // each route's map and its stations'
    folder.write("out/0001-route.bmp", "a picture of an older naming");
    folder.write("out/notes.txt", "mine");

    const Outcome one = run("gtfs --route R2 --out out feed", folder.path);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "out/0001-山手線.tdf\n");
    EXPECT_EQ(one.err,
              "out/0001-みなと線.tdf: note: a route file of an earlier run, left as it was with "
              "the 3 pictures named after it: this run wrote none of them\n"
              "out/0002-山手線.tdf: note: a route file of an earlier run, left as it was with the "
              "4 pictures named after it: this run wrote none of them\n"
              "out: note: pictures of an earlier run, left as they were: this run did not write "
              "them: 0001-route.bmp\n");
    const std::map<std::string, std::string> second = namedPictures(folder.file("out"));
    for (const auto& picture : first) {
        EXPECT_TRUE(second.at(picture.first) == picture.second) << picture.first;
    }
    // The route of the second run names pictures of its own drawing, the same as the first's.
    EXPECT_TRUE(second.at("0001-山手線.tdf 0001-山手線-route.bmp") ==
                first.at("0002-山手線.tdf 0002-山手線-route.bmp"));
    EXPECT_TRUE(second.at("0001-山手線.tdf 0001-山手線-route.bmp") !=
                first.at("0001-みなと線.tdf 0001-みなと線-route.bmp"));
    EXPECT_EQ(second.size(), 11u);
    EXPECT_EQ(readFile(folder.file("out/notes.txt")), "mine");
    unsetenv("STAVORA_TODAY");
    // The notes in the user's language.
    const Outcome again = runSpeaking("LANG=ja_JP.UTF-8 STAVORA_TODAY=20260601",
                                      "gtfs --route R2 --out out feed", folder.path);
    EXPECT_NE(
        again.err.find("out/0001-みなと線.tdf: note: 以前の実行の路線ファイルと、その名の付いた"
                       "イメージ3個です。今回はどれも書き込んでいないため、そのまま残しています\n"),
        std::string::npos)
        << again.err;
}

// Every route file written from the sample feed checks without a finding and converts without
// a notice.
TEST(GtfsCommand, TheSampleFeedsFilesCheckCleanAndConvertWithoutANotice) {
    TempFolder folder;
    const Outcome written =
        run("gtfs --out out '" STAVORA_SOURCE_DIR "/tests/gtfs/sample-feed-1'", folder.path);
    ASSERT_EQ(written.status, 0) << written.err;
    std::string files;
    size_t count = 0;
    // Each printed name ends with a line feed, so the text is cut at those. The names go into
    // single quotes, since a route's name may bring a space into the file name.
    for (size_t at = 0, end; (end = written.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
        files += " '" + written.out.substr(at, end - at) + "'";
        ++count;
    }
    // Without this count an empty list would let the checks below say nothing about the files.
    EXPECT_EQ(count, 5u);
    const Outcome checked = run("check" + files, folder.path);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "");
    const Outcome converted = run("convert --out db" + files, folder.path);
    EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
    EXPECT_EQ(converted.out.find("通知"), std::string::npos) << converted.out;
}

}  // namespace
