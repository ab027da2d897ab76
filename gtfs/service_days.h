// A feed's service days: dates as days since 1970-01-01, the days each service runs on, the
// editions of the timetables (services valid one after the other) and the name of a service's
// days as a Japanese timetable gives it (平日, 土曜, 休日, 土休日, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gtfs/feed.h"

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int32_t daysFromCivil(int32_t year, unsigned month, unsigned day);
// The day of the week of `days`: 0 Monday ... 6 Sunday.
int weekdayOf(int32_t days);
// `days` as "YYYY-MM-DD".
std::string dateText(int32_t days);

// Whether `service` runs on the day `days`: a removed date never, an added one always, else the
// days of the week of calendar.txt from its start to its end date, both included. Its added and
// removed dates sorted (sortServiceDates).
bool serviceRunsOn(const FeedService& service, int32_t days);
void sortServiceDates(FeedService& service);

// The editions of the feed's services, in order, each service's first and last day set: a new
// edition begins on a day a service of four weeks or more begins while another of four weeks or
// more of the running edition has ended. Shorter services (a special day) join the edition they
// fall in; the days between two editions belong to the earlier one.
std::vector<FeedEdition> findEditions(std::vector<FeedService>& services);

// The edition to write: the one holding `choice.date` when given; else the one in force on
// `choice.today` (or the first after it, or the last when all have ended); the first one when
// today is not known (-1). Told in `warnings` (file `path`): a date outside the feed's days.
uint32_t chooseEdition(const std::vector<FeedEdition>& editions, const FeedChoice& choice,
                       const std::string& path, std::vector<FeedProblem>& warnings);

// What a run without --date says of the edition it writes, as notes: which one, that another
// exists, that every service has ended or the one written lies ahead.
std::vector<FeedProblem> editionNotes(const std::vector<FeedEdition>& editions, uint32_t chosen,
                                      const FeedChoice& choice, const std::string& path);

// The days `service` runs on over its days within `edition`, as a code that names them
// (daysName): the days of the week it runs on most of its non-holiday dates of (bit 0 Monday),
// bit 7 when it runs on most holidays from Monday to Saturday (when the days hold none, when it
// runs on Sundays). 0 when it runs on no day of the edition.
uint16_t serviceDays(const FeedService& service, const FeedEdition& edition);
// Where a code of serviceDays comes among a station's timetables, and its name in UTF-8.
int daysRank(uint16_t days);
std::string daysName(uint16_t days);
