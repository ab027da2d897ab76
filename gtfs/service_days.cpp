/*
 * Works out when a feed's services run, splits the feed's time into editions and names the days a
 * service covers. Dates are day numbers counted from 1970-01-01. findEditions comes first: it
 * sorts the services' date lists, which serviceRunsOn searches by halves, and sets the first and
 * last days that serviceDays reads. chooseEdition then picks an index, which editionNotes explains
 * to the user, and the day code from serviceDays feeds daysRank and daysName.
 */
#include "gtfs/service_days.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>

#include "gtfs/holidays.h"
#include "log/language.h"

namespace {

// A service this long or longer is a timetable of its own, one that editions begin and end with.
constexpr int32_t editionDays = 28;

bool contains(const std::vector<int32_t>& sorted, int32_t day) {
    return std::binary_search(sorted.begin(), sorted.end(), day);
}

// The first and last day `s` runs on.
void findPeriod(FeedService& s) {
    // These extremes let the min and max below work even if the weekly range yields no day. They
    // also stop the backward scan at once when the forward one found nothing.
    s.first = INT32_MAX;
    s.last = INT32_MIN;
    if (s.end >= s.start && s.weekdays != 0) {
        for (int32_t d = s.start; d <= s.end; ++d) {
            if (serviceRunsOn(s, d)) {
                s.first = d;
                break;
            }
        }
        for (int32_t d = s.end; d >= s.first && d >= s.start; --d) {
            if (serviceRunsOn(s, d)) {
                s.last = d;
                break;
            }
        }
    }
    // Added dates may lie outside start to end and so widen the period; one that is also removed
    // does not count.
    for (int32_t added : s.added) {
        if (!serviceRunsOn(s, added)) continue;
        s.first = std::min(s.first, added);
        s.last = std::max(s.last, added);
    }
    // A service that never runs gets the empty period 0 to -1, which findEditions recognises by
    // last < first.
    if (s.last < s.first) {
        s.first = 0;
        s.last = -1;
    }
}

// Both ends count: days 0 to 27 make 28 and are long enough.
bool longService(const FeedService& s) {
    return s.last >= s.first && s.last - s.first + 1 >= editionDays;
}

// The kinds of day a service's days are counted by: the seven days of the week that are no
// holiday, and holidays from Monday to Saturday.
constexpr int holidayKind = 7;

// The named groups of days, in the order their timetables come at a station; any other code is
// named by its days of the week.
const struct {
    // Bit k stands for kind k: bits 0 to 6 are Monday to Sunday and bit 7 is holidays, so 0xC0 is
    // Sundays with holidays.
    uint16_t days;
    const char* name;
} daysNames[] = {
    {0x1F, "平日"}, {0x20, "土曜"}, {0xC0, "休日"}, {0xE0, "土休日"},
    {0xFF, "毎日"}, {0x40, "日曜"}, {0x80, "祝日"},
};
const char* const dayNames[] = {"月", "火", "水", "木", "金", "土", "日"};

}  // namespace

// Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969, day
// 306 of it, day 135080 of era 4, and 4 * 146097 + 135080 - 719468 = 0.
int32_t daysFromCivil(int32_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down.
    const int32_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int32_t>(doe) - 719468;
}

// The added 7 keeps days before 1970 from giving a negative remainder: -1 gives 2, a Wednesday.
int weekdayOf(int32_t days) {
    // 1970-01-01 was a Thursday (3, counting from Monday).
    return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

std::string dateText(int32_t days) {
    // The inverse of daysFromCivil.
    const int32_t z = days + 719468;
    const int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. For day 135080 of an era this is 134991 /
    // 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int32_t y = static_cast<int32_t>(yoe) + era * 400 + (m <= 2);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(y), m, d);
    return text;
}

// The order decides: a removed date wins over an added one, and both win over the weekly pattern.
// Both lists must be sorted.
bool serviceRunsOn(const FeedService& s, int32_t days) {
    if (contains(s.removed, days)) return false;
    if (contains(s.added, days)) return true;
    return days >= s.start && days <= s.end && (s.weekdays >> weekdayOf(days) & 1);
}

void sortServiceDates(FeedService& s) {
    for (std::vector<int32_t>* dates : {&s.added, &s.removed}) {
        std::sort(dates->begin(), dates->end());
        dates->erase(std::unique(dates->begin(), dates->end()), dates->end());
    }
}

std::vector<FeedEdition> findEditions(std::vector<FeedService>& services) {
    std::vector<const FeedService*> running;
    for (FeedService& s : services) {
        // Sorting has to come before findPeriod, which searches these lists through serviceRunsOn.
        sortServiceDates(s);
        findPeriod(s);
        if (s.last >= s.first) running.push_back(&s);
    }
    std::vector<FeedEdition> editions;
    if (running.empty()) return editions;
    std::stable_sort(
        running.begin(), running.end(),
        [](const FeedService* a, const FeedService* b) { return a->first < b->first; });
    int32_t last = INT32_MIN;
    std::multiset<int32_t> longEnds;  // the last days of the long services begun so far
    editions.push_back({running.front()->first, 0});
    for (const FeedService* s : running) {
        if (longService(*s)) {
            // Looks for the earliest end of a long service at or after the current edition's
            // start. If it lies before this service begins, a new edition starts here. With long
            // services on days 0 to 89 and 90 to 179, the cut falls at 90; another long one from
            // 95 finds 179 and cuts nothing. Short services never cut.
            const auto ended = longEnds.lower_bound(editions.back().first);
            if (ended != longEnds.end() && *ended < s->first) {
                // The old edition lasts until the day before the new one, even across a gap, so
                // editions follow each other without holes.
                editions.back().last = s->first - 1;
                editions.push_back({s->first, 0});
            }
            longEnds.insert(s->last);
        }
        // Services are sorted by their first day, so the latest end may belong to an earlier one.
        last = std::max(last, s->last);
    }
    editions.back().last = last;
    return editions;
}

uint32_t chooseEdition(const std::vector<FeedEdition>& editions, const FeedChoice& choice,
                       const std::string& path, std::vector<FeedProblem>& warnings) {
    if (editions.empty()) return 0;
    // A negative date means none was asked for, and today stands in; if that is negative too, the
    // first edition is taken.
    const int32_t day = choice.date >= 0 ? choice.date : choice.today;
    if (day < 0) return 0;
    if (choice.date >= 0 &&
        (choice.date < editions.front().first || choice.date > editions.back().last)) {
        warnings.push_back({path, 0, 0,
                            fillMessage(tr("{1} is outside the days of the feed, {2} to {3}"),
                                        {dateText(choice.date), dateText(editions.front().first),
                                         dateText(editions.back().last)})});
    }
    // The first edition not yet over wins, so a day before the feed gives edition 0 and a day
    // after it the last one.
    for (uint32_t e = 0; e < editions.size(); ++e) {
        if (day <= editions[e].last) return e;
    }
    return static_cast<uint32_t>(editions.size() - 1);
}

std::vector<FeedProblem> editionNotes(const std::vector<FeedEdition>& editions, uint32_t chosen,
                                      const FeedChoice& choice, const std::string& path) {
    std::vector<FeedProblem> notes;
    if (editions.empty() || choice.date >= 0) return notes;
    const FeedEdition& e = editions[chosen];
    const std::string first = dateText(e.first), last = dateText(e.last);
    const auto note = [&](const char* text, std::vector<std::string> arguments) {
        notes.push_back({path, 0, 0, fillMessage(text, arguments)});
    };
    if (choice.today > editions.back().last) {
        note(tr("every service of the feed has ended, the last on {1}: the timetables are of "
                "{2} to {3}"),
             {last, first, last});
    } else if (choice.today >= 0 && choice.today < e.first) {
        note(tr("no edition is in force on {1}: the timetables are of the first one after it, "
                "{2} to {3}"),
             {dateText(choice.today), first, last});
    }
    if (editions.size() == 2) {
        // With exactly two editions, 1 - chosen is the index of the other.
        note(tr("timetables of {1} to {2}; another edition from {3} to {4} (--date chooses it)"),
             {first, last, dateText(editions[1 - chosen].first),
              dateText(editions[1 - chosen].last)});
    } else if (editions.size() > 2) {
        note(tr("timetables of {1} to {2}; the feed has {3} other editions (--list-editions "
                "names them, --date chooses one)"),
             {first, last, std::to_string(editions.size() - 1)});
    }
    return notes;
}

uint16_t serviceDays(const FeedService& s, const FeedEdition& edition) {
    // Days are counted within both the service's period and the edition, so a service that starts
    // late is not measured against days before it. Without overlap the result is 0.
    const int32_t from = std::max(s.first, edition.first), to = std::min(s.last, edition.last);
    unsigned dates[8] = {}, runs[8] = {};
    for (int32_t d = from; d <= to; ++d) {
        const int weekday = weekdayOf(d);
        // A holiday on a Sunday stays a Sunday; on another weekday it leaves that weekday's count
        // and joins the holidays.
        const int kind = !isJapaneseHoliday(d) ? weekday : weekday < 6 ? holidayKind : 6;
        ++dates[kind];
        if (serviceRunsOn(s, d)) ++runs[kind];
    }
    uint16_t most = 0, any = 0;
    for (int kind = 0; kind < 8; ++kind) {
        // More than half is needed: of 10 Mondays, 6 runs count and 5 do not.
        if (2 * runs[kind] > dates[kind]) most |= uint16_t(1u << kind);
        if (runs[kind] > 0) any |= uint16_t(1u << kind);
    }
    // Holidays count as Sundays when the days hold none from Monday to Saturday.
    if (dates[holidayKind] == 0 && (most & 0x40)) most |= 0x80;
    // A service too sparse for a majority of any kind is named by the kinds it runs on at all.
    uint16_t days = most != 0 ? most : any;
    // A service that runs on no Sunday is named by its days of the week alone.
    if (!(days & 0x40) && (days & 0x7F)) days &= 0x7F;
    // Monday to Friday with holidays, 0x9F, has become 0x1F by now, while holidays alone, 0x80,
    // stay as they are.
    return days;
}

int daysRank(uint16_t days) {
    for (size_t i = 0; i < sizeof daysNames / sizeof daysNames[0]; ++i) {
        if (daysNames[i].days == days) return static_cast<int>(i);
    }
    // Other codes come after the named groups, whose ranks are 0 to 6, in the order of their
    // value.
    return 16 + days;
}

std::string daysName(uint16_t days) {
    for (const auto& d : daysNames) {
        if (d.days == days) return d.name;
    }
    // Spelled from Monday on: 0x15 has bits 0, 2 and 4 and gives "月水金".
    std::string name;
    for (int day = 0; day < 7; ++day) {
        if (days >> day & 1) name += dayNames[day];
    }
    if (days & 0x80) name += "祝";
    return name;
}
