// Japan's public holidays, worked out by the rules of the Act on National Holidays for the years
// a feed can cover (1980 to 2099): the fixed days, the Mondays the holidays were moved to, the
// equinox days, the days of the special acts, substitute holidays and the citizens' holidays
// between two holidays.
#pragma once

#include <cstdint>

constexpr int32_t firstHolidayYear = 1980, lastHolidayYear = 2099;

// Whether the day `days` (since 1970-01-01) is a public holiday; false outside the years above.
bool isJapaneseHoliday(int32_t days);
