// Days of service: Japan's holidays held against the Cabinet Office's table and a computation of
// the tests' own, the names of services' days against a model of the rule on random calendars,
// and the editions of a feed, each rule as a small feed and the timetables it must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtfs/convert_feed.h"
#include "gtfs/holidays.h"
#include "gtfs/service_days.h"
#include "tests/cli_run.h"
#include "tests/support.h"

namespace {

int32_t day(const char* yyyymmdd) {
    int32_t days = -1;
    EXPECT_TRUE(parseFeedDate(yyyymmdd, days)) << yyyymmdd;
    return days;
}

// ---- Holidays ---------------------------------------------------------------------------

// The Cabinet Office's published list of national holidays (国民の祝日・休日), substitute and
// citizens' holidays included.
const char* const publishedHolidays[] = {
    // 2024
    "20240101",
    "20240108",
    "20240211",
    "20240212",
    "20240223",
    "20240320",
    "20240429",
    "20240503",
    "20240504",
    "20240505",
    "20240506",
    "20240715",
    "20240811",
    "20240812",
    "20240916",
    "20240922",
    "20240923",
    "20241014",
    "20241103",
    "20241104",
    "20241123",
    // 2025
    "20250101",
    "20250113",
    "20250211",
    "20250223",
    "20250224",
    "20250320",
    "20250429",
    "20250503",
    "20250504",
    "20250505",
    "20250506",
    "20250721",
    "20250811",
    "20250915",
    "20250923",
    "20251013",
    "20251103",
    "20251123",
    "20251124",
    // 2026
    "20260101",
    "20260112",
    "20260211",
    "20260223",
    "20260320",
    "20260429",
    "20260503",
    "20260504",
    "20260505",
    "20260506",
    "20260720",
    "20260811",
    "20260921",
    "20260922",
    "20260923",
    "20261012",
    "20261103",
    "20261123",
    // 2027
    "20270101",
    "20270111",
    "20270211",
    "20270223",
    "20270321",
    "20270322",
    "20270429",
    "20270503",
    "20270504",
    "20270505",
    "20270719",
    "20270811",
    "20270920",
    "20270923",
    "20271011",
    "20271103",
    "20271123",
};

TEST(Holidays, EveryDayOf2024To2027IsAsTheCabinetOfficeLists) {
    std::set<int32_t> listed;
    for (const char* d : publishedHolidays) listed.insert(day(d));
    for (int32_t d = day("20240101"); d <= day("20271231"); ++d) {
        EXPECT_EQ(isJapaneseHoliday(d), listed.count(d) == 1) << dateText(d);
    }
}

// The tests' own reckoning of the holidays, written apart from the program's: a walk through
// the calendar day by day, each rule asked of the date as the act words it.
struct Civil {
    int year, month, day, weekday;  // weekday 0 Monday
};

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int monthLength(int y, int m) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : lengths[m - 1];
}

// The `n`th Monday of the month: its day falls in the nth week and is a Monday.
bool nthMonday(const Civil& c, int n) {
    return c.weekday == 0 && (c.day - 1) / 7 == n - 1;
}

int equinox(int year, long long base) {
    // base + 0.242194 * (year - 1980) - floor((year - 1980) / 4), in millionths.
    const long long y = year - 1980;
    return static_cast<int>((base + 242194 * y) / 1000000 - y / 4);
}

bool namedByTheAct(const Civil& c) {
    const int y = c.year, m = c.month, d = c.day;
    switch (m) {
        case 1:
            return d == 1 || (y < 2000 ? d == 15 : nthMonday(c, 2));
        case 2:
            return d == 11 || (y >= 2020 && d == 23) || (y == 1989 && d == 24);
        case 3:
            return d == equinox(y, 20843100);
        case 4:
            return d == 29;
        case 5:
            return d == 3 || d == 5 || (y >= 2007 && d == 4) || (y == 2019 && d == 1);
        case 6:
            return y == 1993 && d == 9;
        case 7:
            if (y == 2020) return d == 23 || d == 24;
            if (y == 2021) return d == 22 || d == 23;
            return (y >= 1996 && y <= 2002 && d == 20) || (y >= 2003 && nthMonday(c, 3));
        case 8:
            if (y == 2020) return d == 10;
            if (y == 2021) return d == 8;
            return y >= 2016 && d == 11;
        case 9:
            return d == equinox(y, 23248800) || (y < 2003 ? d == 15 : nthMonday(c, 3));
        case 10:
            return (y == 2019 && d == 22) || (y < 2000 && d == 10) ||
                   (y >= 2000 && y != 2020 && y != 2021 && nthMonday(c, 2));
        case 11:
            return d == 3 || d == 23 || (y == 1990 && d == 12);
        default:
            return y >= 1989 && y <= 2018 && d == 23;
    }
}

// Every holiday from 1980 to 2099 as "YYYY-MM-DD".
std::set<std::string> reckonedHolidays() {
    std::vector<Civil> days;
    std::vector<bool> named;
    Civil c{1979, 12, 31, 0};  // a Monday
    while (c.year < 2100) {
        days.push_back(c);
        named.push_back(c.year >= 1980 && namedByTheAct(c));
        c.weekday = (c.weekday + 1) % 7;
        if (++c.day > monthLength(c.year, c.month)) {
            c.day = 1;
            if (++c.month > 12) {
                c.month = 1;
                ++c.year;
            }
        }
    }
    days.push_back(c);
    named.push_back(false);
    std::vector<bool> holiday = named, substitute(named.size(), false);
    for (size_t i = 0; i < days.size(); ++i) {
        if (!named[i] || days[i].weekday != 6) continue;
        size_t next = i + 1;
        // Until 2006 the Monday after, unless it is a holiday itself; then the first weekday
        // that is none.
        if (days[i].year < 2007) {
            if (named[next]) continue;
        } else {
            while (named[next]) ++next;
        }
        holiday[next] = substitute[next] = true;
    }
    for (size_t i = 1; i + 1 < days.size(); ++i) {
        if (days[i].year < 1986 || named[i] || !named[i - 1] || !named[i + 1]) continue;
        if (days[i].year < 2007 && (days[i].weekday == 6 || substitute[i])) continue;
        holiday[i] = true;
    }
    std::set<std::string> out;
    for (size_t i = 0; i < days.size(); ++i) {
        if (!holiday[i] || days[i].year < 1980 || days[i].year > 2099) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", days[i].year, days[i].month,
                      days[i].day);
        out.insert(text);
    }
    return out;
}

TEST(Holidays, From1980To2099TheProgramAndAnIndependentReckoningAgree) {
    const std::set<std::string> reckoned = reckonedHolidays();
    size_t count = 0;
    for (int32_t d = day("19800101"); d <= day("20991231"); ++d) {
        const bool expected = reckoned.count(dateText(d)) == 1;
        count += expected;
        EXPECT_EQ(isJapaneseHoliday(d), expected) << dateText(d);
    }
    // A few holidays a year, as the act has grown: not an empty model agreeing with itself.
    EXPECT_GT(count, 120u * 15);
    for (const char* d : {"19790321", "21000101"}) EXPECT_FALSE(isJapaneseHoliday(day(d))) << d;
    // Days that only the history of the act explains.
    for (const char* d : {"19880504", "19890224", "19901112", "19930609", "19991011", "20190430",
                          "20190501", "20190502", "20191022", "20200724", "20210809"}) {
        EXPECT_TRUE(isJapaneseHoliday(day(d))) << d;
    }
    for (const char* d : {"19850504", "20001010", "20201012", "20200720", "20180216"}) {
        EXPECT_FALSE(isJapaneseHoliday(day(d))) << d;
    }
}

// ---- The names of the days --------------------------------------------------------------

// A service's days as the model holds them: the dates it runs on.
struct ModelService {
    std::set<int32_t> runs;
};

// The rule of docs/route-files.md, written from the text: of each kind of date (each day of
// the week that is no holiday; holidays from Monday to Saturday) over the days from the
// service's first to its last, the kinds it runs on more than half of; when that is none, the
// kinds it runs on at all. Holidays go with Sundays when the days hold none from Monday to
// Saturday; a service that runs on no Sunday is named by its days of the week.
std::string modelName(const ModelService& s) {
    if (s.runs.empty()) return "";
    std::map<std::string, std::pair<int, int>> kinds;  // kind: {dates, runs}
    static const char* const weekdayNames[] = {"月", "火", "水", "木", "金", "土", "日"};
    for (int32_t d = *s.runs.begin(); d <= *s.runs.rbegin(); ++d) {
        const int w = weekdayOf(d);
        const std::string kind = isJapaneseHoliday(d) && w != 6 ? "祝" : weekdayNames[w];
        ++kinds[kind].first;
        kinds[kind].second += static_cast<int>(s.runs.count(d));
    }
    std::set<std::string> most, any;
    for (const auto& k : kinds) {
        if (k.second.second * 2 > k.second.first) most.insert(k.first);
        if (k.second.second > 0) any.insert(k.first);
    }
    if (kinds.count("祝") == 0 && most.count("日")) most.insert("祝");
    std::set<std::string> days = most.empty() ? any : most;
    if (days.count("日") == 0 && days.size() > days.count("祝")) days.erase("祝");
    std::string name;
    for (const char* w : weekdayNames) {
        if (days.count(w)) name += w;
    }
    if (days.count("祝")) name += "祝";
    static const std::map<std::string, std::string> named = {
        {"月火水木金", "平日"},       {"土", "土曜"}, {"日祝", "休日"}, {"土日祝", "土休日"},
        {"月火水木金土日祝", "毎日"}, {"日", "日曜"}, {"祝", "祝日"},
    };
    const auto found = named.find(name);
    return found == named.end() ? name : found->second;
}

// A random service: a calendar of a usual or a random pattern over up to two years, with
// holidays moved in or out as Japanese feeds move them, and random dates added and removed.
FeedService randomService(std::mt19937& random) {
    static const uint8_t patterns[] = {0x1F, 0x20, 0x40, 0x60, 0x7F, 0x15, 0x3F, 0x01, 0x00};
    FeedService s;
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    s.weekdays = below(4) == 0 ? static_cast<uint8_t>(below(128)) : patterns[below(9)];
    s.start = day("19950101") + below(365 * 90);
    s.end = s.start + below(3) * below(400) + below(30);
    const bool weekend = s.weekdays & 0x40;
    const int moved = below(3);  // 0 none, 1 holidays moved, 2 half of them
    for (int32_t d = s.start; d <= s.end; ++d) {
        if (!isJapaneseHoliday(d) || moved == 0 || (moved == 2 && below(2))) continue;
        (weekend ? s.added : s.removed).push_back(d);
    }
    for (int i = below(12); i > 0; --i)
        s.added.push_back(s.start - 20 + below(s.end - s.start + 40));
    for (int i = below(12); i > 0; --i) s.removed.push_back(s.start + below(s.end - s.start + 1));
    return s;
}

TEST(ServiceDays, NamesOnRandomCalendarsAreTheModels) {
    std::mt19937 random(20260401);
    std::map<std::string, int> seen;
    for (int n = 0; n < 3000; ++n) {
        FeedService s = randomService(random);
        const int32_t from = s.start - 20, to = s.end + 20;
        if (s.weekdays == 0) s.end = s.start - 1;  // a service of calendar_dates.txt alone
        std::vector<FeedService> services{s};
        const std::vector<FeedEdition> editions = findEditions(services);
        // The model's dates, from the rows as a reader of the feed takes them: a removed date
        // never runs, an added one does, else the calendar's days from start to end.
        ModelService model;
        for (int32_t d = from; d <= to; ++d) {
            const bool removed = std::count(s.removed.begin(), s.removed.end(), d) > 0;
            const bool added = std::count(s.added.begin(), s.added.end(), d) > 0;
            const bool calendar = d >= s.start && d <= s.end && (s.weekdays >> weekdayOf(d) & 1);
            if (!removed && (added || calendar)) model.runs.insert(d);
        }
        const std::string expected = modelName(model);
        ASSERT_EQ(editions.size(), expected.empty() ? 0u : 1u) << n;
        if (expected.empty()) continue;
        EXPECT_EQ(dateText(editions[0].first), dateText(*model.runs.begin())) << n;
        EXPECT_EQ(dateText(editions[0].last), dateText(*model.runs.rbegin())) << n;
        const uint16_t days = serviceDays(services[0], editions[0]);
        EXPECT_EQ(daysName(days), expected) << n << " from " << dateText(s.start) << " to "
                                            << dateText(s.end) << " weekdays " << int(s.weekdays);
        ++seen[expected];
    }
    // The usual names all come up.
    for (const char* name : {"平日", "土曜", "休日", "土休日", "毎日", "日曜", "土日"}) {
        EXPECT_GT(seen[name], 10) << name;
    }
}

// ---- Small feeds ------------------------------------------------------------------------

using Tables = std::map<std::string, std::string>;

const char calendarHeader[] =
    "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n";

// A line of two stations, 港町 - 三宮; one trip for each service of `calendar` and
// `calendarDates` (either may be empty: that table is left out), departing 港町 at 08:MM, MM the
// service's place from 01, so that a departure tells its service.
Tables daysFeed(const std::string& calendar, const std::string& calendarDates) {
    std::set<std::string> ids;
    std::vector<std::string> order;
    const auto take = [&](const std::string& table) {
        size_t at = table.find('\n') + 1;
        while (at < table.size()) {
            const std::string id = table.substr(at, table.find(',', at) - at);
            if (ids.insert(id).second) order.push_back(id);
            at = table.find('\n', at) + 1;
        }
    };
    take(calendar);
    take(calendarDates);
    std::string trips = "route_id,service_id,trip_id,direction_id\n",
                times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    for (size_t i = 0; i < order.size(); ++i) {
        char minute[24];
        std::snprintf(minute, sizeof minute, "%02zu", i + 1);
        trips += "R1," + order[i] + ",T" + order[i] + ",0\n";
        times += "T" + order[i] + ",08:" + minute + ":00,08:" + minute + ":00,MIN,1\nT" + order[i] +
                 ",08:" + minute + ":30,09:00:00,SAN,2\n";
    }
    Tables t = {
        {"stops.txt",
         "stop_id,stop_name,stop_lat,stop_lon\nMIN,港町,34.68,135.18\n"
         "SAN,三宮,34.70,135.20\n"},
        {"routes.txt", "route_id,route_short_name,route_long_name,route_type\nR1,,みなと線,2\n"},
        {"trips.txt", trips},
        {"stop_times.txt", times},
    };
    if (!calendar.empty()) t["calendar.txt"] = calendar;
    if (!calendarDates.empty()) t["calendar_dates.txt"] = calendarDates;
    return t;
}

// calendar_dates.txt rows: each date of `from` to `to` (YYYYMMDD) that `take` keeps, for
// `service` with `type`.
template <class Take>
std::string datesRows(const std::string& service, const char* from, const char* to, int type,
                      Take take) {
    std::string rows;
    for (int32_t d = day(from); d <= day(to); ++d) {
        if (!take(d)) continue;
        std::string text = dateText(d);
        text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
        rows += service + "," + text + "," + std::to_string(type) + "\n";
    }
    return rows;
}

const char datesHeader[] = "service_id,date,exception_type\n";
bool weekdayHoliday(int32_t d) {
    return isJapaneseHoliday(d) && weekdayOf(d) < 5;
}

// A timetable at 港町: its days as named and its hour 08.
struct Timetable {
    std::string days, hour08;
    bool operator==(const Timetable& o) const { return days == o.days && hour08 == o.hour08; }
};
std::ostream& operator<<(std::ostream& out, const Timetable& t) {
    return out << t.days << " [" << t.hour08 << "]";
}

struct Converted {
    FeedOutcome outcome;
    std::vector<Timetable> timetables;  // at 港町, in order
    std::string notes, warnings;        // one a line
};

// The line `key=` of `text` from `from`, its value.
std::string valueOf(const std::string& text, const std::string& key, size_t from = 0) {
    const size_t at = text.find("\r\n" + key + "=", from);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 3;
    return text.substr(start, text.find("\r\n", start) - start);
}

Converted convertDays(const Tables& tables, const FeedChoice& choice = {}) {
    TempFolder folder;
    for (const auto& t : tables) folder.write("feed/" + t.first, t.second);
    FeedResult result;
    Converted run;
    run.outcome = convertFeed(folder.file("feed"), choice, folder.file("out"), result);
    for (const FeedProblem& n : result.notes) run.notes += n.text + "\n";
    for (const FeedProblem& w : result.warnings) run.warnings += w.text + "\n";
    if (result.routeFiles.empty()) return run;
    const std::string text = utf8(readFile(result.routeFiles[0]));
    const size_t station = text.find("\r\n[港町]\r\n");
    const int count = std::atoi(valueOf(text, "時刻表数", station).c_str());
    for (int i = 1; i <= count; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "時刻表%04d", i);
        std::string name = valueOf(text, key, station);
        const std::string section = "\r\n[" + name + "]";
        name = name.substr(std::string("港町").size());
        const size_t direction = name.find("三宮方面");
        if (direction != std::string::npos) name.erase(direction);
        run.timetables.push_back({name, valueOf(text, "08", text.find(section))});
    }
    return run;
}

struct DaysCase {
    const char* rule;
    Tables feed;
    std::vector<Timetable> timetables;
};

const char wholeYear[] = "20260101,20261231\n";

std::vector<DaysCase> daysCases() {
    const std::string weekAndWeekend = std::string(calendarHeader) + "WD,1,1,1,1,1,0,0," +
                                       wholeYear + "HO,0,0,0,0,0,1,1," + wholeYear;
    const std::string movedHolidays = std::string(datesHeader) +
                                      datesRows("WD", "20260101", "20261231", 2, weekdayHoliday) +
                                      datesRows("HO", "20260101", "20261231", 1, weekdayHoliday);
    const auto kindOf = [](int32_t d) { return isJapaneseHoliday(d) ? 7 : weekdayOf(d); };
    return {
        {"holidays moved from the weekday service to the weekend one",
         daysFeed(weekAndWeekend, movedHolidays),
         {{"平日", "01"}, {"土休日", "02"}}},
        {"the same as calendar_dates alone",
         daysFeed("", std::string(datesHeader) +
                          datesRows("WD", "20260101", "20261231", 1,
                                    [&](int32_t d) { return kindOf(d) < 5; }) +
                          datesRows("HO", "20260101", "20261231", 1,
                                    [&](int32_t d) { return kindOf(d) >= 5; })),
         {{"平日", "01"}, {"土休日", "02"}}},
        {"weekends without the holidays are 土日; weekdays running on holidays still 平日",
         daysFeed(weekAndWeekend, ""),
         {{"平日", "01"}, {"土日", "02"}}},
        {"Saturday 土曜; Sunday with the holidays 休日, without 日曜",
         daysFeed(
             std::string(calendarHeader) + "SA,0,0,0,0,0,1,0," + wholeYear + "SU,0,0,0,0,0,0,1," +
                 wholeYear + "SN,0,0,0,0,0,0,1," + wholeYear,
             std::string(datesHeader) + datesRows("SU", "20260101", "20261231", 1, weekdayHoliday)),
         {{"土曜", "01"}, {"休日", "02"}, {"日曜", "03"}}},
        {"a weekend service with year-end weekdays added stays 土休日",
         daysFeed(std::string(calendarHeader) + "HO,0,0,0,0,0,1,1," + wholeYear,
                  movedHolidays.substr(0, std::string(datesHeader).size()) +
                      datesRows("HO", "20260101", "20261231", 1, weekdayHoliday) +
                      "HO,20261230,1\nHO,20261231,1\nHO,20260102,1\n"),
         {{"土休日", "01"}}},
        {"a weekday service with a few days removed stays 平日; Mon Wed Fri 月水金; every "
         "day 毎日",
         daysFeed(std::string(calendarHeader) + "WD,1,1,1,1,1,0,0," + wholeYear +
                      "MWF,1,0,1,0,1,0,0," + wholeYear + "ALL,1,1,1,1,1,1,1," + wholeYear,
                  std::string(datesHeader) + "WD,20260105,2\nWD,20260106,2\nWD,20261230,2\n"),
         {{"平日", "01"}, {"毎日", "03"}, {"月水金", "02"}}},
        {"a special day of calendar_dates alone is named by its day of the week",
         daysFeed(weekAndWeekend, std::string(datesHeader) + "EV,20260807,1\n"),
         {{"平日", "01"}, {"金", "03"}, {"土日", "02"}}},
        {"the end date is a day of the service",
         daysFeed(weekAndWeekend + "SA1,0,0,0,0,0,1,0,20260110,20260110\n", ""),
         {{"平日", "01"}, {"土曜", "03"}, {"土日", "02"}}},
        {"a date both removed and added is not run",
         daysFeed(weekAndWeekend, std::string(datesHeader) + "EV,20260807,1\nEV,20260807,2\n"),
         {{"平日", "01"}, {"土日", "02"}}},
    };
}

void PrintTo(const DaysCase& c, std::ostream* out) {
    *out << c.rule;
}

class DaysFeeds : public ::testing::TestWithParam<DaysCase> {};

TEST_P(DaysFeeds, TheTimetablesAreNamedByTheDaysTheirServicesRun) {
    const DaysCase& c = GetParam();
    const Converted run = convertDays(c.feed);
    EXPECT_EQ(run.outcome, FeedOutcome::written) << run.warnings;
    EXPECT_EQ(run.timetables, c.timetables);
    EXPECT_EQ(run.notes, "");
}

std::string daysCaseName(const ::testing::TestParamInfo<DaysCase>& info) {
    std::string name = std::to_string(info.index);
    bool gap = true;
    for (const char* p = info.param.rule; *p && name.size() < 48; ++p) {
        const bool word = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z');
        if (word && gap) name += '_';
        if (word) name += *p;
        gap = !word;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rules, DaysFeeds, ::testing::ValuesIn(daysCases()), daysCaseName);

// ---- Editions ---------------------------------------------------------------------------

// A weekday service revised on 1 April (WD1 to 31 March, WD2 from 1 April, a weekend service the
// whole year, and a special day of one date inside the second edition.
Tables revisedFeed() {
    return daysFeed(std::string(calendarHeader) + "WD1,1,1,1,1,1,0,0,20260101,20260331\n" +
                        "WD2,1,1,1,1,1,0,0,20260401,20261231\n" + "HO,0,0,0,0,0,1,1," + wholeYear,
                    std::string(datesHeader) + "EV,20260807,1\n");
}

FeedChoice on(const char* today, const char* date = nullptr) {
    FeedChoice choice;
    choice.today = day(today);
    if (date) choice.date = day(date);
    return choice;
}

TEST(Editions, TheEditionInForceIsWrittenAndNamedNeverMerged) {
    const Converted first = convertDays(revisedFeed(), on("20260215"));
    EXPECT_EQ(first.outcome, FeedOutcome::written) << first.warnings;
    EXPECT_EQ(first.timetables, (std::vector<Timetable>{{"平日", "01"}, {"土日", "03"}}));
    EXPECT_EQ(first.notes,
              "timetables of 2026-01-01 to 2026-03-31; another edition from 2026-04-01 to "
              "2026-12-31 (--date chooses it)\n");

    const Converted second = convertDays(revisedFeed(), on("20260401"));
    EXPECT_EQ(second.timetables,
              (std::vector<Timetable>{{"平日", "02"}, {"金", "04"}, {"土日", "03"}}));
    EXPECT_EQ(second.notes,
              "timetables of 2026-04-01 to 2026-12-31; another edition from 2026-01-01 to "
              "2026-03-31 (--date chooses it)\n");

    // Before the feed: the first edition, as the one ahead; after it: the last, said ended.
    const Converted ahead = convertDays(revisedFeed(), on("20251220"));
    EXPECT_EQ(ahead.timetables, first.timetables);
    EXPECT_EQ(ahead.notes.substr(0, ahead.notes.find('\n')),
              "no edition is in force on 2025-12-20: the timetables are of the first one after "
              "it, 2026-01-01 to 2026-03-31");
    const Converted ended = convertDays(revisedFeed(), on("20270104"));
    EXPECT_EQ(ended.timetables, second.timetables);
    EXPECT_EQ(ended.notes.substr(0, ended.notes.find('\n')),
              "every service of the feed has ended, the last on 2026-12-31: the timetables are "
              "of 2026-04-01 to 2026-12-31");
    EXPECT_EQ(ended.outcome, FeedOutcome::written);
}

TEST(Editions, ADateChoosesItsEditionsServicesAndOneOutsideNamesTheFeedsDays) {
    // The last day of the first edition is in it; a Saturday of the second names its days over
    // the second.
    const Converted last = convertDays(revisedFeed(), on("20260801", "20260331"));
    EXPECT_EQ(last.timetables, (std::vector<Timetable>{{"平日", "01"}}));
    EXPECT_EQ(last.notes, "");
    const Converted saturday = convertDays(revisedFeed(), on("20260101", "20260808"));
    EXPECT_EQ(saturday.timetables, (std::vector<Timetable>{{"土日", "03"}}));

    const Converted outside = convertDays(revisedFeed(), on("20260101", "20270105"));
    EXPECT_EQ(outside.outcome, FeedOutcome::writtenWithLosses);
    EXPECT_TRUE(outside.timetables.empty());
    EXPECT_EQ(outside.warnings.substr(0, outside.warnings.find('\n')),
              "2027-01-05 is outside the days of the feed, 2026-01-01 to 2026-12-31");
}

TEST(Editions, ThreeEditionsAndTheirList) {
    const Tables feed = daysFeed(std::string(calendarHeader) +
                                     "A,1,1,1,1,1,1,1,20250401,20260331\n"
                                     "B,1,1,1,1,1,1,1,20260401,20260930\n"
                                     "C,1,1,1,1,1,1,1,20261001,20270331\n",
                                 "");
    const Converted middle = convertDays(feed, on("20260930"));
    EXPECT_EQ(middle.timetables, (std::vector<Timetable>{{"毎日", "02"}}));
    EXPECT_EQ(middle.notes,
              "timetables of 2026-04-01 to 2026-09-30; the feed has 2 other editions "
              "(--list-editions names them, --date chooses one)\n");

    TempFolder folder;
    for (const auto& t : feed) folder.write("feed/" + t.first, t.second);
    const Outcome listed =
        runSpeaking("LC_ALL=C STAVORA_TODAY=20261001", "gtfs --list-editions feed", folder.path);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "2025-04-01 to 2026-03-31\n"
              "2026-04-01 to 2026-09-30\n"
              "2026-10-01 to 2027-03-31 (written without --date)\n");
    EXPECT_EQ(listed.err, "");
    EXPECT_FALSE(fileExists(folder.file("0001-みなと線.tdf")));

    const Outcome written =
        runSpeaking("LC_ALL=C STAVORA_TODAY=20250401", "gtfs feed", folder.path);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.err,
              "feed: note: timetables of 2025-04-01 to 2026-03-31; the feed has 2 other editions "
              "(--list-editions names them, --date chooses one)\n");
    const Outcome japanese =
        runSpeaking("LANG=ja_JP.UTF-8 STAVORA_TODAY=20250401", "gtfs feed", folder.path);
    EXPECT_EQ(japanese.err.find("feed: note: 2025-04-01から2026-03-31"), 0u) << japanese.err;
    const Outcome wrong =
        runSpeaking("LC_ALL=C STAVORA_TODAY=2026-04-01", "gtfs feed", folder.path);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("STAVORA_TODAY takes a day as YYYYMMDD, not 2026-04-01"),
              std::string::npos)
        << wrong.err;
}

}  // namespace
