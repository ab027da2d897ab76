#include "gtfs/holidays.h"

#include <algorithm>
#include <vector>

#include "gtfs/service_days.h"

namespace {

// A holiday's day in a year: fixed (day > 0) or the `week`th Monday of the month (day 0).
struct HolidayRule {
    unsigned month, day, week;
    int32_t from, to;  // the years the rule holds
};

const HolidayRule holidayRules[] = {
    {1, 1, 0, 1949, 9999},    // New Year's Day
    {1, 15, 0, 1949, 1999},   // Coming of Age Day, then the second Monday
    {1, 0, 2, 2000, 9999},    //
    {2, 11, 0, 1967, 9999},   // National Foundation Day
    {2, 23, 0, 2020, 9999},   // the Emperor's Birthday
    {4, 29, 0, 1949, 9999},   // the Emperor's Birthday, Greenery Day, Showa Day
    {5, 3, 0, 1949, 9999},    // Constitution Memorial Day
    {5, 4, 0, 2007, 9999},    // Greenery Day
    {5, 5, 0, 1949, 9999},    // Children's Day
    {7, 20, 0, 1996, 2002},   // Marine Day, then the third Monday
    {7, 0, 3, 2003, 2019},    //
    {7, 0, 3, 2022, 9999},    //
    {8, 11, 0, 2016, 2019},   // Mountain Day
    {8, 11, 0, 2022, 9999},   //
    {9, 15, 0, 1966, 2002},   // Respect for the Aged Day, then the third Monday
    {9, 0, 3, 2003, 9999},    //
    {10, 10, 0, 1966, 1999},  // Health and Sports Day, then the second Monday
    {10, 0, 2, 2000, 2019},   //
    {10, 0, 2, 2022, 9999},   //
    {11, 3, 0, 1948, 9999},   // Culture Day
    {11, 23, 0, 1948, 9999},  // Labour Thanksgiving Day
    {12, 23, 0, 1989, 2018},  // the Emperor's Birthday
};

// The days of special acts, and the holidays moved for the Tokyo Olympics of 2020 and 2021.
const struct {
    int32_t year;
    unsigned month, day;
} holidayDays[] = {
    {1989, 2, 24}, {1990, 11, 12}, {1993, 6, 9},  {2019, 5, 1},  {2019, 10, 22}, {2020, 7, 23},
    {2020, 7, 24}, {2020, 8, 10},  {2021, 7, 22}, {2021, 7, 23}, {2021, 8, 8},
};

// The equinox days by the approximation the Cabinet Office's almanac uses for 1980 to 2099.
unsigned equinoxDay(int32_t year, double base) {
    const int32_t y = year - 1980;
    return static_cast<unsigned>(base + 0.242194 * y - y / 4);
}

// The holidays the act names for `year` itself, in order.
std::vector<int32_t> namedHolidays(int32_t year) {
    std::vector<int32_t> days;
    for (const HolidayRule& r : holidayRules) {
        if (year < r.from || year > r.to) continue;
        if (r.day > 0) {
            days.push_back(daysFromCivil(year, r.month, r.day));
        } else {
            const int32_t first = daysFromCivil(year, r.month, 1);
            const int toMonday = (7 - weekdayOf(first)) % 7;
            days.push_back(first + toMonday + 7 * static_cast<int32_t>(r.week - 1));
        }
    }
    for (const auto& d : holidayDays) {
        if (d.year == year) days.push_back(daysFromCivil(year, d.month, d.day));
    }
    days.push_back(daysFromCivil(year, 3, equinoxDay(year, 20.8431)));
    days.push_back(daysFromCivil(year, 9, equinoxDay(year, 23.2488)));
    std::sort(days.begin(), days.end());
    return days;
}

// Every holiday of `year`: the named ones, a substitute for each that falls on a Sunday (the
// next day until 2006, then the next day that is no holiday), and from 1986 each day between two
// named holidays (until 2006 neither a Sunday nor a substitute).
std::vector<int32_t> holidaysOf(int32_t year) {
    const std::vector<int32_t> named = namedHolidays(year);
    const auto isNamed = [&](int32_t d) {
        return std::binary_search(named.begin(), named.end(), d);
    };
    std::vector<int32_t> all = named, substitutes;
    for (int32_t d : named) {
        if (weekdayOf(d) != 6) continue;
        int32_t next = d + 1;
        if (year >= 2007) {
            while (isNamed(next)) ++next;
        } else if (isNamed(next)) {
            continue;
        }
        substitutes.push_back(next);
    }
    all.insert(all.end(), substitutes.begin(), substitutes.end());
    if (year >= 1986) {
        for (size_t i = 0; i + 1 < named.size(); ++i) {
            const int32_t between = named[i] + 1;
            if (named[i + 1] != between + 1) continue;
            const bool substitute =
                std::find(substitutes.begin(), substitutes.end(), between) != substitutes.end();
            if (year < 2007 && (weekdayOf(between) == 6 || substitute)) continue;
            all.push_back(between);
        }
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// Every holiday of the years covered, worked out once.
struct HolidayTable {
    int32_t first = daysFromCivil(firstHolidayYear, 1, 1);
    std::vector<bool> holiday;
    HolidayTable() {
        holiday.resize(static_cast<size_t>(daysFromCivil(lastHolidayYear + 1, 1, 1) - first));
        for (int32_t year = firstHolidayYear; year <= lastHolidayYear; ++year) {
            for (int32_t d : holidaysOf(year)) holiday[static_cast<size_t>(d - first)] = true;
        }
    }
};

}  // namespace

bool isJapaneseHoliday(int32_t days) {
    static const HolidayTable table;
    const int64_t at = static_cast<int64_t>(days) - table.first;
    return at >= 0 && at < static_cast<int64_t>(table.holiday.size()) &&
           table.holiday[static_cast<size_t>(at)];
}
