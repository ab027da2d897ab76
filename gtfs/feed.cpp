/*
 * Reads the tables of a transit feed into one Feed, in an order that lets a table look its ids up
 * in those read before it. A FeedRead carries the source, the choice, the id indexes and the
 * result from one reading function to the next, and a false from one of them ends the whole
 * reading. Services get their days before the trips are read, because a trip is chosen by its
 * route and by those days; stop times, stations and shapes are then kept for chosen trips alone.
 * Trips and stop times whose ids lead nowhere are counted and told as warnings, while malformed
 * values mostly end the reading.
 */
#include "gtfs/feed.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <unordered_set>

#include "cp932/characters.h"
#include "gtfs/csv_reader.h"
#include "gtfs/id_index.h"
#include "gtfs/service_days.h"
#include "gtfs/table_blocks.h"
#include "gtfs/table_read.h"
#include "gtfs/translations.h"
#include "log/language.h"
#include "platform/threads.h"

namespace {

// "HH:MM:SS" or "H:MM:SS" as seconds, -1 for anything else: read for every stop time, so in
// place and returning its value.
[[gnu::always_inline]] inline int32_t feedTimeSeconds(std::string_view text) {
    // H:MM:SS to HHH:MM:SS: one to three digits of hours, then exactly ":MM:SS".
    const size_t n = text.size();
    // The length is tested first, which keeps both indexes inside the text: in "8:05:00" the
    // colons are looked for at 4 and 1.
    if (n < 7 || n > 9 || text[n - 3] != ':' || text[n - 6] != ':') return -1;
    // A character below '0' wraps to a huge unsigned value, so the single test for more than 9
    // refuses characters on both sides of the digits.
    const auto digit = [&](size_t i) { return static_cast<unsigned>(text[i] - '0'); };
    uint32_t h = 0;
    for (size_t i = 0; i < n - 6; ++i) {
        if (digit(i) > 9) return -1;
        h = h * 10 + digit(i);
    }
    for (size_t i : {n - 5, n - 4, n - 2, n - 1}) {
        if (digit(i) > 9) return -1;
    }
    const uint32_t m = digit(n - 5) * 10 + digit(n - 4), s = digit(n - 2) * 10 + digit(n - 1);
    if (m > 59 || s > 59) return -1;
    // Hours are not held below 24, since a trip may run past midnight: "25:10:00" gives 90600. The
    // largest, "999:59:59", gives 3599999, which leaves room for the shift by one bit in
    // takeStopTime.
    return static_cast<int32_t>(h * 3600 + m * 60 + s);
}

bool parseUnsigned(std::string_view text, uint32_t& value) {
    if (text.empty()) return false;
    // from_chars takes neither a sign nor leading space and reports overflow as an error;
    // comparing the end refuses trailing characters, as in "12a".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A decimal number such as "-116.76821", the same to the bit on every system: its digits as an
// integer, divided once by a power of ten.
bool parseCoordinate(std::string_view text, double& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t digits = 0;
    int scale = 0, count = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            // A dropped digit leaves the scale alone too, so a long fraction keeps its size.
            // Seventeen digits fit an int64_t, so the sum cannot overflow.
            if (count >= 17) continue;  // past what a double holds: the rest is dropped
            digits = digits * 10 + (c - '0');
            if (point) ++scale;
            // Leading zeros raise the scale but not the count, so that "0.00012" does not spend
            // its digits on them.
            if (digits != 0) ++count;
        } else {
            return false;
        }
    }
    // A sign alone has left an empty text by now, and "." has no digit: neither is a number.
    if (text.empty() || text == ".") return false;
    // "-116.76821" has come to 11676821 with scale 5 and is divided by 100000. Powers of ten up to
    // the 22nd are exact in a double, so building one by multiplication adds no rounding.
    double power = 1;
    for (int i = 0; i < scale; ++i) power *= 10;
    value = static_cast<double>(negative ? -digits : digits) / power;
    return true;
}

constexpr int32_t secondsOfDay = 24 * 3600;

// Counts of rows read past, each told once as a warning.
struct Skipped {
    size_t count = 0;
    std::string example;
    void add(std::string_view id) {
        // Just the first id is copied; later rows cost no more than the count.
        if (count++ == 0) example = std::string(id);
    }
};

void tellSkipped(const Skipped& s, const std::string& file, const char* text,
                 std::vector<FeedProblem>& warnings) {
    if (s.count == 0) return;
    // Line and column are 0 because the warning stands for many rows. In the text {1} is the count
    // and {2} the first id.
    warnings.push_back({file, 0, 0, fillMessage(text, {std::to_string(s.count), s.example})});
}

// Every table's reading, in the order one needs the next.
struct FeedRead {
    // The source, choice, feed, error and warnings are the caller's own objects, held by
    // reference: what a reading function stores is at once the caller's, and those objects must
    // outlive this one.
    const FeedSource& source;
    const FeedChoice& choice;
    Feed& feed;
    FeedProblem& error;
    std::vector<FeedProblem>& warnings;
    // Routes, services, trips and trip texts are numbered by their places in the feed's lists.
    // Stops have no such list: their numbers follow the first rows of their ids, and stationOf and
    // stationAt are indexed by them.
    IdIndex stopIds, routeIds, serviceIds, tripIds, tripTexts;
    FeedTranslations names;           // in the language of choice.language
    std::vector<uint32_t> stationOf;  // by stop: the stop that is its station
    std::vector<uint32_t> stationAt;  // by stop: into feed.stations, IdIndex::none for none
};

// A stop's and a trip's headsign's name in the language asked for.
std::string_view stopNameOf(const FeedRead& r, std::string_view id, std::string_view name) {
    return translatedName(r.names, NamedField::stopName, id, name);
}
std::string_view headsignOf(const FeedRead& r, std::string_view id, std::string_view headsign) {
    return translatedName(r.names, NamedField::tripHeadsign, id, headsign);
}

// The place of `text` in the feed's tripTexts, added there when new; 0 for an empty one.
uint32_t tripText(FeedRead& r, std::string_view text) {
    // Place 0 stands for no text, which readShapes relies on when it passes over trips without a
    // shape.
    if (text.empty()) return 0;
    const uint32_t found = r.tripTexts.find(text);
    if (found != IdIndex::none) return found;
    const auto at = static_cast<uint32_t>(r.feed.tripTexts.size());
    r.feed.tripTexts.emplace_back(text);
    // The index and the list grow together, so that the number stored is the place the text has
    // just taken.
    r.tripTexts.add(text, at);
    return at;
}

// stops.txt is read twice: first every stop's id and station, so that the stop times can name
// them; then, once the stop times have named the stations the chosen trips call at, those
// stations' names and places alone (readStations).
bool readStops(FeedRead& r) {
    TableRead t{r.source, "stops.txt", r.error};
    enum { id, parent };
    // Each stop's parent: found as the stop is read when the parent came before it, else
    // afterwards (few: a feed most often lists a station before its platforms).
    std::vector<uint32_t> parentOf;
    // The parent's id is copied, because a row's field is a view of a record that is gone once the
    // next is read.
    std::vector<std::pair<uint32_t, std::string>> laterParent;
    const bool read =
        readTable(t, {{"stop_id", true}, {"parent_station", false}}, [&](const TableRow& row) {
            if (row[id].empty()) return t.failAt(row, id, tr("stop_id is empty"));
            const auto index = static_cast<uint32_t>(parentOf.size());
            // The limit is applied to a new id alone: with exactly stopLimit stops read, a
            // repeated row of one of them is still let through.
            if (index == r.choice.stopLimit && r.stopIds.find(row[id]) == IdIndex::none) {
                return t.failAt(row, id,
                                fillMessage(tr("the feed has more than {1} stops, the most a feed "
                                               "may have: it is not read"),
                                            {std::to_string(r.choice.stopLimit)}));
            }
            // The first row of a stop_id counts. Returning before parentOf grows keeps its size
            // equal to the next stop's number.
            if (!r.stopIds.add(row[id], index)) return true;
            const uint32_t found =
                row[parent].empty() ? IdIndex::none : r.stopIds.find(row[parent]);
            parentOf.push_back(found);
            // A parent not found yet either comes further down or is missing from the table; the
            // lookup after the last row tells which. If it is missing, the stop is treated as
            // having no parent.
            if (found == IdIndex::none && !row[parent].empty()) {
                laterParent.emplace_back(index, std::string(row[parent]));
            }
            return true;
        });
    if (!read) return false;
    for (const auto& later : laterParent) parentOf[later.first] = r.stopIds.find(later.second);
    // A platform is its station: the parent, followed up a few levels (a boarding area's
    // platform's station), never round a loop.
    r.stationOf.resize(parentOf.size());
    for (uint32_t s = 0; s < parentOf.size(); ++s) {
        uint32_t station = s;
        // Four steps at most end the walk in a loop as well: if A and B name each other, A goes to
        // B, A, B and back to A, so each of the two becomes its own station.
        for (int level = 0; level < 4; ++level) {
            const uint32_t parent = parentOf[station];
            if (parent == IdIndex::none || parent == station) break;
            station = parent;
        }
        r.stationOf[s] = station;
    }
    return true;
}

// The names and places of the stations the stop times name (r.stationAt: each one's place in
// feed.stations, by its stop), each from the first row of its stop_id.
bool readStations(FeedRead& r) {
    // Indexed by place in feed.stations, so that a later row with the same stop_id does not
    // overwrite the first, the one readStops took the parent from.
    std::vector<bool> filled(r.feed.stations.size(), false);
    TableRead t{r.source, "stops.txt", r.error};
    enum { id, name, lat, lon };
    return readTable(
        t, {{"stop_id", true}, {"stop_name", false}, {"stop_lat", false}, {"stop_lon", false}},
        [&](const TableRow& row) {
            const uint32_t stop = r.stopIds.find(row[id]);
            // readStopTimes gives a place just to the stops that serve as stations of the rows
            // kept, so platforms under a station and places nobody calls at are passed over here.
            if (stop == IdIndex::none || r.stationAt[stop] == IdIndex::none) return true;
            const uint32_t at = r.stationAt[stop];
            if (filled[at]) return true;
            filled[at] = true;
            FeedStop& station = r.feed.stations[at];
            station.id = std::string(row[id]);
            station.name = std::string(stopNameOf(r, row[id], row[name]));
            // Both must be numbers for the station to count as placed; when the latitude is none,
            // the longitude is not read at all.
            station.placed =
                parseCoordinate(row[lat], station.lat) && parseCoordinate(row[lon], station.lon);
            return true;
        });
}

bool readRoutes(FeedRead& r) {
    TableRead t{r.source, "routes.txt", r.error};
    enum { id, shortName, longName };
    // One flag for each route asked for, so that a wish no row fulfils can be told after the
    // table.
    std::vector<bool> named(r.choice.routes.size(), false);
    const bool read =
        readTable(t, {{"route_id", true}, {"route_short_name", false}, {"route_long_name", false}},
                  [&](const TableRow& row) {
                      FeedRoute route;
                      route.id = std::string(row[id]);
                      route.shortName = std::string(translatedName(
                          r.names, NamedField::routeShortName, row[id], row[shortName]));
                      route.longName = std::string(translatedName(
                          r.names, NamedField::routeLongName, row[id], row[longName]));
                      if (!r.choice.routes.empty()) {
                          route.chosen = false;
                          // By the names of the feed or those of the route files.
                          const std::string_view names[] = {row[shortName], row[longName],
                                                            route.shortName, route.longName};
                          // All wishes are compared even after one matches: two may name the same
                          // route, say by id and by short name, and the second would otherwise be
                          // reported as naming none.
                          for (size_t n = 0; n < r.choice.routes.size(); ++n) {
                              const std::string& wanted = r.choice.routes[n];
                              bool matches = wanted == route.id;
                              for (std::string_view name : names) {
                                  // Empty names are passed over, or an empty wish would choose
                                  // each route that lacks a short or a long name.
                                  matches = matches || (!name.empty() && wanted == name);
                              }
                              if (matches) {
                                  route.chosen = true;
                                  named[n] = true;
                              }
                          }
                      }
                      // The place is taken from the size before the push, and a route_id seen
                      // before adds nothing, so that index and list stay in step.
                      if (r.routeIds.add(route.id, static_cast<uint32_t>(r.feed.routes.size()))) {
                          r.feed.routes.push_back(std::move(route));
                      }
                      return true;
                  });
    if (!read) return false;
    for (size_t n = 0; n < named.size(); ++n) {
        if (!named[n]) {
            r.warnings.push_back({feedTablePath(r.source, "routes.txt"), 0, 0,
                                  fillMessage(tr("no route is named \"{1}\" by its route_id, "
                                                 "route_short_name or route_long_name"),
                                              {r.choice.routes[n]})});
        }
    }
    return true;
}

// The number of the service `id`, added when new. Both calendar tables go through here, so a
// service known from calendar_dates.txt alone gets an entry that trips can find.
uint32_t serviceNamed(FeedRead& r, std::string_view id) {
    const uint32_t found = r.serviceIds.find(id);
    if (found != IdIndex::none) return found;
    const uint32_t index = static_cast<uint32_t>(r.feed.services.size());
    r.serviceIds.add(id, index);
    r.feed.services.push_back(FeedService{std::string(id), 0, 0, -1, {}, {}});
    return index;
}

bool readDate(TableRead& t, const TableRow& row, size_t column, int32_t& days) {
    if (parseFeedDate(row[column], days)) return true;
    return t.failAt(row, column,
                    fillMessage(tr("\"{1}\" is no date (YYYYMMDD)"), {std::string(row[column])}));
}

bool readCalendar(FeedRead& r) {
    // A feed may do with calendar_dates.txt alone. readFeed has refused one with neither table by
    // now, while readFeedEditions goes on and finds no service.
    if (!feedHas(r.source, "calendar.txt")) return true;
    TableRead t{r.source, "calendar.txt", r.error};
    // These follow the order of the column list below, and the seven days must stay next to each
    // other, since the loop reaches them as mon + day.
    enum { id, mon, tue, wed, thu, fri, sat, sun, start, end };
    return readTable(t,
                     {{"service_id", true},
                      {"monday", true},
                      {"tuesday", true},
                      {"wednesday", true},
                      {"thursday", true},
                      {"friday", true},
                      {"saturday", true},
                      {"sunday", true},
                      {"start_date", true},
                      {"end_date", true}},
                     [&](const TableRow& row) {
                         FeedService& s = r.feed.services[serviceNamed(r, row[id])];
                         // Cleared first, because a service_id listed twice takes the days and
                         // dates of its last row, not a mixture of both rows.
                         s.weekdays = 0;
                         for (int day = 0; day < 7; ++day) {
                             // Monday is bit 0 and Sunday bit 6, so a service from Monday to
                             // Friday gets 31. Anything but "1" counts as not running.
                             if (row[mon + day] == "1") s.weekdays |= uint8_t(1u << day);
                         }
                         return readDate(t, row, start, s.start) && readDate(t, row, end, s.end);
                     });
}

bool readCalendarDates(FeedRead& r) {
    if (!feedHas(r.source, "calendar_dates.txt")) return true;
    TableRead t{r.source, "calendar_dates.txt", r.error};
    enum { id, date, type };
    return readTable(t, {{"service_id", true}, {"date", true}, {"exception_type", true}},
                     [&](const TableRow& row) {
                         int32_t days = 0;
                         if (!readDate(t, row, date, days)) return false;
                         FeedService& s = r.feed.services[serviceNamed(r, row[id])];
                         // The dates are kept in the order of the rows, repeats included; nothing
                         // here sorts them or weighs an added date against a removed one.
                         if (row[type] == "1") {
                             s.added.push_back(days);
                         } else if (row[type] == "2") {
                             s.removed.push_back(days);
                         } else {
                             return t.failAt(
                                 row, type,
                                 fillMessage(tr("exception_type \"{1}\" is neither 1 nor 2"),
                                             {std::string(row[type])}));
                         }
                         return true;
                     });
}

// The edition written and, of each service, its days in it: none for a service that does not
// run in it, or not on --date when that is given.
void chooseServices(FeedRead& r) {
    Feed& feed = r.feed;
    // The editions come from all services of both calendar tables, so this must follow their
    // reading; it must also come before readTrips, which takes a service with no days as not
    // chosen.
    feed.editions = findEditions(feed.services);
    feed.edition = chooseEdition(feed.editions, r.choice, r.source.path, r.warnings);
    for (FeedService& s : feed.services) {
        // A date below 0 means that none was asked for.
        const bool runs = r.choice.date < 0 || serviceRunsOn(s, r.choice.date);
        // The test for editions comes before the index, as a feed without any has no edition to
        // look at.
        s.days = runs && !feed.editions.empty() ? serviceDays(s, feed.editions[feed.edition]) : 0;
    }
}

bool readTrips(FeedRead& r) {
    TableRead t{r.source, "trips.txt", r.error};
    enum { route, service, id, headsign, direction, shape };
    Skipped noRoute, noService;
    const bool read =
        readTable(t,
                  {{"route_id", true},
                   {"service_id", true},
                   {"trip_id", true},
                   {"trip_headsign", false},
                   {"direction_id", false},
                   {"shape_id", false}},
                  [&](const TableRow& row) {
                      if (row[id].empty()) return t.failAt(row, id, tr("trip_id is empty"));
                      FeedTrip trip;
                      trip.route = r.routeIds.find(row[route]);
                      // A trip left out here gets no number, so its stop times are counted later
                      // as naming a trip that is lacking.
                      if (trip.route == IdIndex::none) {
                          noRoute.add(row[id]);
                          return true;
                      }
                      trip.service = r.serviceIds.find(row[service]);
                      if (trip.service == IdIndex::none) {
                          noService.add(row[id]);
                          return true;
                      }
                      trip.headsign = tripText(r, headsignOf(r, row[id], row[headsign]));
                      // An empty direction_id, or one that is neither 0 nor 1, becomes -1.
                      trip.direction = row[direction] == "0" ? 0 : row[direction] == "1" ? 1 : -1;
                      trip.shapeId = tripText(r, row[shape]);
                      // Trips that are not chosen are stored all the same: their stop times then
                      // find them and are passed over quietly, instead of being counted as rows
                      // without a trip.
                      trip.chosen = r.feed.routes[trip.route].chosen &&
                                    r.feed.services[trip.service].days != 0;
                      // The first row of a trip_id counts, and its number is the place the trip
                      // takes in feed.trips.
                      if (r.tripIds.add(row[id], static_cast<uint32_t>(r.feed.trips.size()))) {
                          r.feed.trips.push_back(std::move(trip));
                      }
                      return true;
                  });
    if (!read) return false;
    const std::string file = feedTablePath(r.source, "trips.txt");
    tellSkipped(noRoute, file,
                tr("{1} trips name a route that routes.txt lacks (the first: "
                   "\"{2}\"); they are left out"),
                r.warnings);
    tellSkipped(noService, file,
                tr("{1} trips name a service that neither calendar.txt nor calendar_dates.txt "
                   "has (the first: \"{2}\"); they are left out"),
                r.warnings);
    return true;
}

bool readTime(TableRead& t, const TableRow& row, size_t column, int32_t& seconds) {
    if (parseFeedTime(row[column], seconds)) return true;
    return t.failAt(row, column,
                    fillMessage(tr("\"{1}\" is no time (H:MM:SS)"), {std::string(row[column])}));
}

// In the order of the column list in readFrequencies; the two must be changed together.
enum FrequencyColumn { runTrip, runStart, runEnd, runHeadway, runExact };

// A row of frequencies.txt: an error when a value is none; for a chosen trip, its run, left out
// with a warning at its end_time when it runs nothing, cut with one when it runs past a day.
bool readRun(FeedRead& r, TableRead& t, const TableRow& row) {
    FeedFrequency f{};
    uint32_t secs = 0;
    // The values are checked before the trip is looked up, so a malformed row ends the reading
    // even when its trip is not chosen.
    if (!readTime(t, row, runStart, f.start) || !readTime(t, row, runEnd, f.end)) return false;
    // Zero is refused because departures no seconds apart would never reach the end of the run;
    // the upper bound also keeps the cast to int32_t below in range.
    if (!parseUnsigned(row[runHeadway], secs) || secs == 0 || secs > 86400) {
        return t.failAt(row, runHeadway,
                        fillMessage(tr("headway_secs \"{1}\" is not a number of "
                                       "seconds from 1 to 86400"),
                                    {std::string(row[runHeadway])}));
    }
    f.headway = static_cast<int32_t>(secs);
    const std::string_view exact = row[runExact];
    if (exact != "" && exact != "0" && exact != "1") {
        return t.failAt(
            row, runExact,
            fillMessage(tr("exact_times \"{1}\" is neither 0 nor 1"), {std::string(exact)}));
    }
    // An empty exact_times passes the check above and counts as 0.
    f.exact = exact == "1";
    const uint32_t index = r.tripIds.find(row[runTrip]);
    if (index == IdIndex::none || !r.feed.trips[index].chosen) return true;
    FeedTrip& trip = r.feed.trips[index];
    // Set before the run is looked at, so the trip stays marked even if this run is left out
    // below.
    trip.byFrequency = true;
    const CsvField& at = row.field(runEnd);
    const std::string file = feedTablePath(r.source, "frequencies.txt");
    // These fill {1}, {2} and {3} in both warnings: the trip, the start and the end as the feed
    // writes them.
    const std::vector<std::string> values = {std::string(row[runTrip]), std::string(row[runStart]),
                                             std::string(row[runEnd])};
    // A run that ends at the second it starts counts as empty too.
    if (f.end <= f.start) {
        r.warnings.push_back({file, at.line, at.column,
                              fillMessage(tr("the run of trip \"{1}\" ends at {3}, not after it "
                                             "starts at {2}: it is left out"),
                                          values)});
        return true;
    }
    if (f.end - f.start > secondsOfDay) {
        // A timetable holds one day: the run's later departures would come again in its hours.
        r.warnings.push_back({file, at.line, at.column,
                              fillMessage(tr("the run of trip \"{1}\" lasts from {2} to {3}, "
                                             "longer than the day a timetable holds: its "
                                             "departures 24 hours after its start and later "
                                             "are left out"),
                                          values)});
        // A run from 05:00:00 to 30:00:00 goes from 18000 to 108000 and is cut to end at 104400.
        // One of exactly 24 hours is kept whole and without a warning.
        f.end = f.start + secondsOfDay;
    }
    trip.frequencies.push_back(f);
    return true;
}

bool readFrequencies(FeedRead& r) {
    if (!feedHas(r.source, "frequencies.txt")) return true;
    TableRead t{r.source, "frequencies.txt", r.error};
    return readTable(t,
                     {{"trip_id", true},
                      {"start_time", true},
                      {"end_time", true},
                      {"headway_secs", true},
                      {"exact_times", false}},
                     [&](const TableRow& row) { return readRun(r, t, row); });
}

// What a block of stop_times.txt gives, read on a thread of its own.
struct StopTimesPart {
    std::vector<StopTimeRow> rows;
    Skipped noTrip, noStop;
    // Rows come grouped by trip: the last trip looked up is looked up again first.
    std::string lastTrip;
    // Being none at first makes the first row look its trip up even if its id is empty and so
    // equal to the empty lastTrip.
    uint32_t lastIndex = IdIndex::none;
};

// Adds the counts of one block to those of the table. The example is taken while the total is
// still 0, so it comes from the first block with such a row, and `from` is emptied so that the
// next use of the part does not count it again.
void addSkipped(Skipped& to, Skipped& from) {
    if (to.count == 0) to.example = std::move(from.example);
    to.count += from.count;
    from = Skipped();
}

// In the order of the column list in readStopTimes, as the fields are reached by these numbers.
enum StopTimeColumn { stopTrip, stopArrival, stopDeparture, stopStop, stopSequence, stopPickup };

// A row of stop_times.txt into `part`, read on one of several threads: only the ids and the trips
// are looked at, never changed. `row[c]` is column c's field; at a value that is none, returns
// bad(c), which fails the reading there or has the row read again where that can be told.
template <class Row, class Bad>
[[gnu::always_inline]] inline bool takeStopTime(const FeedRead& shared, StopTimesPart& part,
                                                const Row& row, const Bad& bad) {
    const std::string_view tripId = row[stopTrip];
    // After an unknown trip lastIndex is none, so the next row is looked up again even with the
    // same id; that way each such row reaches the count.
    if (tripId != part.lastTrip || part.lastIndex == IdIndex::none) {
        part.lastTrip.assign(tripId.data(), tripId.size());
        part.lastIndex = shared.tripIds.find(part.lastTrip);
        if (part.lastIndex == IdIndex::none) {
            part.noTrip.add(tripId);
            return true;
        }
    }
    // Rows of trips not chosen are left before their values are read, so a malformed time in one
    // of them does not end the reading.
    if (!shared.feed.trips[part.lastIndex].chosen) return true;
    uint32_t order = 0;
    // Nothing has been counted or stored when bad is called, here or below, so a row that is read
    // a second time is not taken twice.
    if (!parseUnsigned(row[stopSequence], order)) return bad(stopSequence);
    const std::string_view stopId = row[stopStop];
    const uint32_t place = shared.stopIds.find(stopId);
    if (place == IdIndex::none) {
        part.noStop.add(stopId);
        return true;
    }
    // Both times are read, so that an arrival that is no time is told even where the departure
    // is taken.
    const std::string_view departureText = row[stopDeparture], arrivalText = row[stopArrival];
    int32_t seconds = -1;
    // An empty departure keeps seconds at -1, which below lets the arrival stand in; with both
    // empty the row gets noTime.
    if (!departureText.empty() && (seconds = feedTimeSeconds(departureText)) < 0) {
        return bad(stopDeparture);
    }
    if (!arrivalText.empty()) {
        const int32_t arrived = feedTimeSeconds(arrivalText);
        if (arrived < 0) return bad(stopArrival);
        if (departureText.empty()) seconds = arrived;
    }
    const uint32_t noPickup = row[stopPickup] == "1" ? 1u : 0u;
    // The seconds are moved up one bit to make room for the pickup flag: 08:00:00 is 28800 and is
    // stored as 57600, or as 57601 where pickup_type is "1". The flag is put into noTime in the
    // same way.
    const uint32_t time = (seconds < 0 ? noTime : static_cast<uint32_t>(seconds) << 1) | noPickup;
    // Member by member: a row built whole and copied in would stall its store.
    StopTimeRow& out = part.rows.emplace_back();
    out.trip = part.lastIndex;
    out.sequence = order;
    // Still the stop's own number here; readStopTimes replaces it with the place of its station
    // once all rows are in.
    out.stop = place;
    out.time = time;
    return true;
}

bool readStopTimes(FeedRead& r) {
    TableRead t{r.source, "stop_times.txt", r.error};
    // Several threads read blocks at once, so they get the indexes and trips through a const
    // reference and write to their own part alone.
    const FeedRead& shared = r;
    const auto onRow = [&shared](StopTimesPart& part, TableRead& blockRead, const TableRow& row) {
        return takeStopTime(shared, part, row, [&](size_t column) {
            if (column != stopSequence) {
                int32_t seconds = -1;
                // takeStopTime has already refused this time, so reading it again fails as well;
                // it is done for the error with its line and column, and the seconds are thrown
                // away.
                return readTime(blockRead, row, column, seconds);
            }
            return blockRead.failAt(row, stopSequence,
                                    fillMessage(tr("stop_sequence \"{1}\" is not a whole number"),
                                                {std::string(row[stopSequence])}));
        });
    };
    // A line of a block split in place; one whose value is none is read again as a record.
    const auto onLine = [&shared](StopTimesPart& part, const LineRow& row) {
        return takeStopTime(shared, part, row, [](size_t) { return false; });
    };
    std::deque<StopTimeRow>& rows = r.feed.stopTimes;
    Skipped noTrip, noStop;
    // Moves what a block gave into the table's totals and empties the part for its next use. The
    // last trip looked up may stay, since the trip index does not change during this reading.
    const auto take = [&](StopTimesPart& part) {
        rows.insert(rows.end(), part.rows.begin(), part.rows.end());
        part.rows.clear();
        addSkipped(noTrip, part.noTrip);
        addSkipped(noStop, part.noStop);
    };
    constexpr size_t readingThreads = 8;
    const bool read = readTableInBlocks<StopTimesPart>(t,
                                                       {{"trip_id", true},
                                                        {"arrival_time", true},
                                                        {"departure_time", true},
                                                        {"stop_id", true},
                                                        {"stop_sequence", true},
                                                        {"pickup_type", false}},
                                                       std::min(machineCores(), readingThreads),
                                                       onRow, take, tableBlockBytes, onLine);
    if (!read) return false;
    const std::string file = feedTablePath(r.source, "stop_times.txt");
    tellSkipped(noTrip, file,
                tr("{1} stop times name a trip that trips.txt lacks (the first: \"{2}\"); they "
                   "are left out"),
                r.warnings);
    tellSkipped(noStop, file,
                tr("{1} stop times name a stop that stops.txt lacks (the first: \"{2}\"); they "
                   "are left out"),
                r.warnings);
    // Trips compare by their place in feed.trips, that is by the order of trips.txt, so rows
    // neatly grouped in another order still need sorting.
    const auto before = [](const StopTimeRow& a, const StopTimeRow& b) {
        return a.trip != b.trip ? a.trip < b.trip : a.sequence < b.sequence;
    };
    // A table already in order is spared the sort. The stable sort keeps rows with the same trip
    // and stop_sequence in the order they were taken.
    if (!std::is_sorted(rows.begin(), rows.end(), before)) {
        std::stable_sort(rows.begin(), rows.end(), before);
    }
    // Each row's stop as its station, the stations numbered in the order the rows name them.
    r.stationAt.assign(r.stationOf.size(), IdIndex::none);
    uint32_t stations = 0;
    for (StopTimeRow& row : rows) {
        // If the rows name stops 5, 7 and 6, and 5 and 6 belong to station 2 while 7 is its own,
        // they become 0, 1 and 0. The number is kept at the station's entry, not the platform's,
        // which is where readStations looks for it.
        uint32_t& at = r.stationAt[r.stationOf[row.stop]];
        if (at == IdIndex::none) at = stations++;
        row.stop = at;
    }
    // Swapping with an empty vector gives the memory back, which clear would not do; the stations
    // of the stops are not needed any more.
    std::vector<uint32_t>().swap(r.stationOf);
    // Sets the list's length; the entries are filled by readStations, which therefore has to come
    // later.
    r.feed.stations.resize(stations);
    return true;
}

bool readShapes(FeedRead& r) {
    std::unordered_set<std::string> wanted;
    for (const FeedTrip& trip : r.feed.trips) {
        if (trip.chosen && trip.shapeId != 0) wanted.insert(r.feed.tripTexts[trip.shapeId]);
    }
    // The table is not opened when no chosen trip names a shape, and a feed without shapes.txt is
    // no error.
    if (wanted.empty() || !feedHas(r.source, "shapes.txt")) return true;
    TableRead t{r.source, "shapes.txt", r.error};
    enum { id, lat, lon, sequence };
    const bool read =
        readTable(t,
                  {{"shape_id", true},
                   {"shape_pt_lat", true},
                   {"shape_pt_lon", true},
                   {"shape_pt_sequence", true}},
                  [&](const TableRow& row) {
                      const std::string shape(row[id]);
                      if (wanted.count(shape) == 0) return true;
                      ShapePoint p{};
                      if (!parseUnsigned(row[sequence], p.sequence) ||
                          !parseCoordinate(row[lat], p.lat) || !parseCoordinate(row[lon], p.lon)) {
                          return true;  // a point that is not one is no part of the drawing
                      }
                      // The entry is made with the first point kept, so a shape without one
                      // readable point is missing from feed.shapes rather than empty.
                      r.feed.shapes[shape].push_back(p);
                      return true;
                  });
    if (!read) return false;
    for (auto& shape : r.feed.shapes) {
        // Points may come in any order in the table; those with the same shape_pt_sequence keep
        // the order of their rows.
        std::stable_sort(
            shape.second.begin(), shape.second.end(),
            [](const ShapePoint& a, const ShapePoint& b) { return a.sequence < b.sequence; });
    }
    return true;
}

}  // namespace

bool parseFeedTime(std::string_view text, int32_t& seconds) {
    const int32_t read = feedTimeSeconds(text);
    // `seconds` is written on success alone; a failure leaves the caller's value as it was.
    if (read < 0) return false;
    seconds = read;
    return true;
}

bool parseFeedDate(std::string_view text, int32_t& days) {
    if (text.size() != 8) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    uint32_t y = 0, m = 0, d = 0;
    // The results need no check, since all eight characters are known to be digits and four at
    // most are read at a time.
    parseUnsigned(text.substr(0, 4), y);
    parseUnsigned(text.substr(4, 2), m);
    parseUnsigned(text.substr(6, 2), d);
    // 2024 and 2000 are leap years and 1900 is not, so "20240229" is a date and "20230229" is
    // none.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const uint32_t monthDays[] = {31, leap ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before the day, which keeps m - 1 inside the table.
    if (m < 1 || m > 12 || d < 1 || d > monthDays[m - 1]) return false;
    days = daysFromCivil(static_cast<int32_t>(y), m, d);
    return true;
}

bool openFeed(const std::string& path, FeedSource& source, FeedProblem& error) {
    std::string openError;
    if (feedOpen(path, source, openError)) return true;
    error = {path, 0, 0, openError};
    return false;
}

bool readFeed(const FeedSource& source, const FeedChoice& choice, Feed& feed, FeedProblem& error,
              std::vector<FeedProblem>& warnings) {
    // Emptied first, so nothing of an earlier reading stays. After a false the feed may hold some
    // tables and not others.
    feed = Feed();
    // Looked for before anything is read, so that a missing table is told at once and not after a
    // long reading.
    for (const char* required : {"stops.txt", "routes.txt", "trips.txt", "stop_times.txt"}) {
        if (!feedHas(source, required)) {
            error = {source.path, 0, 0, fillMessage(tr("the feed has no {1}"), {required})};
            return false;
        }
    }
    if (!feedHas(source, "calendar.txt") && !feedHas(source, "calendar_dates.txt")) {
        error = {source.path, 0, 0, tr("the feed has neither calendar.txt nor calendar_dates.txt")};
        return false;
    }
    // The empty braces stand for the five indexes, the translations and the two lists of stations,
    // in the order FeedRead declares them.
    FeedRead r{source, choice, feed, error, warnings, {}, {}, {}, {}, {}, {}, {}, {}};
    const std::string& language = choice.language.empty() ? defaultNameLanguage : choice.language;
    // Translations are read before the other tables, because readRoutes, readTrips and
    // readStations take their names through them.
    if (!readTranslations(source, language, r.names, error)) return false;
    // False just when a language was asked for and the translations had none of it.
    feed.namesInLanguage = r.names.found || choice.language.empty();
    if (!readStops(r) || !readRoutes(r) || !readCalendar(r) || !readCalendarDates(r)) return false;
    chooseServices(r);
    // The order matters: frequencies and stop times look trips up, readStations needs the places
    // that readStopTimes gives out, and readShapes needs to know which trips are chosen.
    return readTrips(r) && readFrequencies(r) && readStopTimes(r) && readStations(r) &&
           readShapes(r);
}

// Reads just the calendar tables, enough to list the editions without the long reading of trips
// and stop times. No edition is chosen and the services get no days.
bool readFeedEditions(const FeedSource& source, Feed& feed, FeedProblem& error) {
    feed = Feed();
    // The choice and the warnings are named locals because FeedRead holds references to them; the
    // warnings are dropped when the function returns.
    const FeedChoice choice;
    std::vector<FeedProblem> warnings;
    FeedRead r{source, choice, feed, error, warnings, {}, {}, {}, {}, {}, {}, {}, {}};
    if (!readCalendar(r) || !readCalendarDates(r)) return false;
    feed.editions = findEditions(feed.services);
    return true;
}
