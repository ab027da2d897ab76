#include "gtfs/routes.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "cp932/characters.h"
#include "gtfs/frequency_runs.h"
#include "gtfs/service_days.h"
#include "import/route_keys.h"
#include "log/language.h"
#include "platform/threads.h"
#include "text/cp932_text.h"

namespace {

// ---- Names in code page 932 -------------------------------------------------------------

// `utf8` as a name of the route file: control characters (a quoted field's line breaks) as
// blanks, blanks trimmed at both ends, brought to code page 932 (text/cp932_text.h); a character
// without a form becomes "?", and the text is cut to 255 bytes. Each loss is told, naming
// `what`.
std::string cp932Name(const std::string& utf8, const std::string& what, const std::string& file,
                      std::vector<FeedProblem>& warnings) {
    std::string clean = utf8;
    for (char& c : clean) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    const auto blankAt = [&](size_t at) {
        return clean.compare(at, 1, " ") == 0 || clean.compare(at, 3, "\xE3\x80\x80") == 0;
    };
    while (!clean.empty() && blankAt(0)) clean.erase(0, clean[0] == ' ' ? 1 : 3);
    for (;;) {
        if (!clean.empty() && clean.back() == ' ') {
            clean.pop_back();
        } else if (clean.size() >= 3 && blankAt(clean.size() - 3)) {
            clean.resize(clean.size() - 3);
        } else {
            break;
        }
    }
    Cp932Text converted = utf8ToCp932(clean);
    std::string out = std::move(converted.bytes);
    std::string lacking;
    for (const uint32_t l : converted.lacking) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(l));
        lacking += (lacking.empty() ? "" : ", ") + std::string(code);
    }
    if (!lacking.empty()) {
        warnings.push_back({file, 0, 0,
                            fillMessage(tr("{1} \"{2}\": {3} has no form in code page 932 and is "
                                           "written as \"?\""),
                                        {what, utf8, lacking})});
    }
    if (out.size() > textMaxBytes) {
        out.resize(characterPrefix(out.data(), out.size(), textMaxBytes));
        warnings.push_back(
            {file, 0, 0,
             fillMessage(tr("{1} \"{2}\" is longer than 255 bytes in code page 932 and is cut"),
                         {what, utf8})});
    }
    return out;
}

// The name of a section, unique in its route file as the import compares them (ignoring the
// case of ASCII letters): `name`, or `name` with " 2", " 3", ... when it is taken.
std::string uniqueName(const std::string& name, std::vector<std::string>& taken) {
    const auto isTaken = [&](const std::string& n) {
        for (const std::string& t : taken) {
            if (sameNameIgnoringCase(t.data(), t.size(), n.data(), n.size())) return true;
        }
        return false;
    };
    std::string out = name;
    for (int n = 2; isTaken(out); ++n) {
        const std::string suffix = " " + std::to_string(n);
        out = name.substr(0,
                          characterPrefix(name.data(), name.size(), textMaxBytes - suffix.size())) +
              suffix;
    }
    taken.push_back(out);
    return out;
}

// ---- Trips ------------------------------------------------------------------------------

struct TripStop {
    uint32_t station;  // index into feed.stops of the station
    int32_t time;      // seconds
    bool pickup;
};

struct Trip {
    uint32_t index;  // into feed.trips
    std::vector<TripStop> stops;
};

// The trip's stops from its rows: platforms of one station in a row are that station once (its
// last time), and a stop without a time takes one evenly between the times around it.
using RowAt = std::deque<StopTimeRow>::const_iterator;

Trip tripFrom(const Feed& feed, RowAt begin, RowAt end) {
    Trip trip{begin->trip, {}};
    trip.stops.reserve(static_cast<size_t>(end - begin));
    for (RowAt row = begin; row != end; ++row) {
        const uint32_t station = feed.stops[row->stop].station;
        const int32_t time = hasTime(row->time) ? static_cast<int32_t>(row->time >> 1) : -1;
        const TripStop stop{station, time, (row->time & 1) == 0};
        if (!trip.stops.empty() && trip.stops.back().station == station) {
            if (time >= 0) trip.stops.back() = stop;
        } else {
            trip.stops.push_back(stop);
        }
    }
    // Times between two given ones, evenly; stops before the first or after the last given time
    // keep none.
    size_t last = SIZE_MAX;
    for (size_t i = 0; i < trip.stops.size(); ++i) {
        if (trip.stops[i].time < 0) continue;
        if (last != SIZE_MAX && i > last + 1) {
            const int64_t from = trip.stops[last].time, to = trip.stops[i].time;
            for (size_t k = last + 1; k < i; ++k) {
                trip.stops[k].time =
                    static_cast<int32_t>(from + (to - from) * static_cast<int64_t>(k - last) /
                                                    static_cast<int64_t>(i - last));
            }
        }
        last = i;
    }
    return trip;
}

// Where a trip's rows lie among the feed's stop times, by their places: two numbers rather than
// two iterators of the rows, a trip of a large feed being one of hundreds of thousands.
struct RowSpan {
    size_t begin, end;
};

// Whether one of the trips at `spans` has two stations or more (tripFrom makes a trip of it).
bool hasTrip(const Feed& feed, const std::vector<RowSpan>& spans) {
    for (const RowSpan& span : spans) {
        const RowAt first = feed.stopTimes.begin() + static_cast<ptrdiff_t>(span.begin);
        const RowAt end = feed.stopTimes.begin() + static_cast<ptrdiff_t>(span.end);
        for (RowAt row = first; row != end; ++row) {
            if (feed.stops[row->stop].station != feed.stops[first->stop].station) return true;
        }
    }
    return false;
}

// ---- The order of the stations ----------------------------------------------------------

using Pattern = std::vector<uint32_t>;

int positionIn(const Pattern& order, uint32_t station) {
    const auto found = std::find(order.begin(), order.end(), station);
    return found == order.end() ? -1 : static_cast<int>(found - order.begin());
}

// Places the stations of `pattern` that `order` lacks, each once (a loop's closing stop and a
// stop visited twice are the station already placed). A pattern running the other way is read
// backwards first. A run of new stations goes where the line has room for it: between two
// stations next to each other in the order, before the order's first station or after its last;
// a run leaving the line or joining it elsewhere is a branch, placed after every station of the
// order, from the station it leaves outwards; a pattern sharing no station goes at the end.
void placePattern(Pattern pattern, Pattern& order) {
    int rising = 0, falling = 0, previous = -1;
    for (uint32_t station : pattern) {
        const int at = positionIn(order, station);
        if (at < 0) continue;
        if (previous >= 0) (at > previous ? rising : falling) += 1;
        previous = at;
    }
    if (falling > rising) std::reverse(pattern.begin(), pattern.end());
    std::vector<uint32_t> run;  // new stations since the last one the order knows
    int after = -1;             // where that known station is in the order
    for (uint32_t station : pattern) {
        const int at = positionIn(order, station);
        if (at < 0) {
            if (std::find(run.begin(), run.end(), station) == run.end()) run.push_back(station);
            continue;
        }
        if (!run.empty()) {
            if (after >= 0 && at == after + 1) {
                order.insert(order.begin() + at, run.begin(), run.end());
            } else if (after < 0 && at == 0) {
                order.insert(order.begin(), run.begin(), run.end());
            } else if (after >= 0) {
                order.insert(order.end(), run.begin(), run.end());
            } else {
                order.insert(order.end(), run.rbegin(), run.rend());
            }
            run.clear();
        }
        after = positionIn(order, station);
    }
    order.insert(order.end(), run.begin(), run.end());
}

// The stations of the line: the pattern of the most stations (of those, the one most trips run)
// as its trunk, then those of the others where they fit.
Pattern stationOrder(const std::vector<Trip>& trips) {
    struct Run {
        Pattern pattern;
        size_t stations, trips;
    };
    std::map<Pattern, size_t> seen;  // pattern -> its place in `runs`
    std::vector<Run> runs;
    for (const Trip& trip : trips) {
        Pattern p;
        for (const TripStop& s : trip.stops) p.push_back(s.station);
        const auto found = seen.emplace(p, runs.size());
        if (!found.second) {
            ++runs[found.first->second].trips;
            continue;
        }
        Pattern distinct = p;
        std::sort(distinct.begin(), distinct.end());
        const size_t stations =
            static_cast<size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
        runs.push_back({std::move(p), stations, 1});
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.stations != b.stations ? a.stations > b.stations : a.trips > b.trips;
    });
    Pattern order;
    for (const Run& r : runs) placePattern(r.pattern, order);
    return order;
}

// ---- Timetables -------------------------------------------------------------------------

struct Departure {
    int32_t time;  // seconds
    uint32_t end;  // into the route's ends (RouteForming::ends)
};

// A timetable being gathered: a station's departures of one group of days and one direction.
struct Gathered {
    uint16_t days;  // serviceDays
    int direction;
    std::vector<Departure> departures;
    // The first departures of runs of frequencies.txt by headway, few: each one's place in
    // `departures` (in order), and its headway.
    std::vector<std::pair<size_t, int32_t>> headways;
};

std::string stationName(const FeedStop& stop) {
    return stop.name.empty() ? stop.id : stop.name;
}

// Where a trip goes, as its departures' timetables and notes name it: its headsign, else its
// last stop's name.
std::string endName(const Feed& feed, const Trip& trip) {
    const std::string& headsign = feed.tripTexts[feed.trips[trip.index].headsign];
    return headsign.empty() ? stationName(feed.stops[trip.stops.back().station]) : headsign;
}

// The note of a departure as an hour line can hold it: "(" and ")" as their full-width forms,
// since ")" would end the note.
std::string noteText(const std::string& cp932) {
    std::string out;
    for (size_t i = 0; i < cp932.size(); i += characterLength(cp932.data(), i, cp932.size())) {
        if (cp932[i] == '(') {
            out += "\x81\x69";
        } else if (cp932[i] == ')') {
            out += "\x81\x6A";
        } else {
            out.append(cp932, i, characterLength(cp932.data(), i, cp932.size()));
        }
    }
    return out;
}

constexpr uint32_t noNote = UINT32_MAX;  // an end's note not yet made

// A place the route's trips go to, by its name (UTF-8).
struct End {
    std::string name;
    size_t reach = 0;        // the most stops of a trip going there
    uint32_t count = 0;      // departures of the timetable being named; 0 between timetables
    uint32_t note = noNote;  // into the route's notes
};

// The forming of one route: the feed and what is worked out of it once, and the route's own.
struct RouteForming {
    const Feed& feed;
    const std::string& file;
    const std::vector<Trip>& trips;
    std::vector<FeedProblem>& warnings;
    std::vector<std::string> sections{keyRouteSection};
    std::map<std::string, uint32_t> noteIndex;  // the route's notes by their text (UTF-8)
    std::vector<End> ends;                      // where the route's trips go, each once
    std::vector<uint32_t> tripEnds;             // by trip: into `ends`
    std::vector<uint64_t> placed;               // a timetable's departures, as placeOf makes them
};

void warn(RouteForming& f, const std::string& text) {
    f.warnings.push_back({f.file, 0, 0, text});
}

// Each trip's end among the route's ends.
void findEnds(RouteForming& f) {
    std::map<std::string, uint32_t> byName;
    for (const Trip& trip : f.trips) {
        std::string name = endName(f.feed, trip);
        const auto found = byName.emplace(name, static_cast<uint32_t>(f.ends.size()));
        if (found.second) f.ends.push_back({std::move(name)});
        End& end = f.ends[found.first->second];
        end.reach = std::max(end.reach, trip.stops.size());
        f.tripEnds.push_back(found.first->second);
    }
}

// Where most of `departures` go; of ends as frequent, the one the longer trips run to, then the
// first by name, so that neither the order of the feed nor the times decide.
uint32_t usualEnd(RouteForming& f, const std::vector<Departure>& departures) {
    for (const Departure& d : departures) ++f.ends[d.end].count;
    uint32_t usual = UINT32_MAX;
    for (const Departure& d : departures) {
        const End& e = f.ends[d.end];
        if (usual == UINT32_MAX) {
            usual = d.end;
            continue;
        }
        const End& u = f.ends[usual];
        if (std::make_tuple(e.count, e.reach) > std::make_tuple(u.count, u.reach) ||
            (e.count == u.count && e.reach == u.reach && e.name < u.name)) {
            usual = d.end;
        }
    }
    for (const Departure& d : departures) f.ends[d.end].count = 0;
    return usual;
}

// The note `utf8` of the route's notes, added to them when new.
uint32_t noteNamed(RouteForming& f, LineRoute& route, const std::string& shownName,
                   const std::string& utf8) {
    auto found = f.noteIndex.find(utf8);
    if (found == f.noteIndex.end()) {
        const std::string name = cp932Name(
            utf8, fillMessage(tr("the note of \"{1}\""), {shownName}), f.file, f.warnings);
        route.notes.push_back(noteText(name));
        found = f.noteIndex.emplace(utf8, route.notes.size() - 1).first;
    }
    return found->second;
}

// How often a run by headway departs, as its note says it: "約10分毎", in whole minutes (the
// nearest) from a minute on, in seconds below.
std::string headwayText(int32_t seconds) {
    if (seconds < 60) return "約" + std::to_string(seconds) + "秒毎";
    return "約" + std::to_string((seconds + 30) / 60) + "分毎";
}

// A departure as one number, so that sorting the numbers puts the departures in the order of an
// hour line: its hour key (00 and 24 in 24, past 24 wrapped), minute and second, then its note.
uint64_t placeOf(int32_t time, uint32_t note) {
    const int hour = time / 3600 % 24;
    const uint64_t key = hour == 0 ? 24 : static_cast<uint64_t>(hour);
    return key << 44 | static_cast<uint64_t>(time / 60 % 60) << 38 |
           static_cast<uint64_t>(time % 60) << 32 | note;
}

// The hours of a timetable from its departures: each in the hour key of its time, in time order,
// a departure twice at one minute with one note once, at most 60 an hour; a note where the
// departure goes elsewhere than `usual`, the end the timetable is named after.
void formHours(RouteForming& f, Gathered& g, uint32_t usual, const std::string& shownName,
               LineRoute& route, LineTimetable& out) {
    std::vector<uint64_t>& placed = f.placed;
    placed.clear();
    placed.reserve(g.departures.size());
    auto headway = g.headways.begin();
    for (size_t at = 0; at < g.departures.size(); ++at) {
        const Departure& d = g.departures[at];
        uint32_t note = 0;
        if (d.end != usual) {
            End& end = f.ends[d.end];
            if (end.note == noNote) end.note = noteNamed(f, route, shownName, end.name);
            note = end.note;
        }
        if (headway != g.headways.end() && headway->first == at) {
            // Where a run by headway starts, its times are as often as its headway, not exact.
            std::string text = headwayText((headway++)->second);
            if (d.end != usual) text = f.ends[d.end].name + "・" + text;
            note = noteNamed(f, route, shownName, text);
        }
        placed.push_back(placeOf(d.time, note));
    }
    std::vector<Departure>().swap(g.departures);
    std::vector<std::pair<size_t, int32_t>>().swap(g.headways);
    std::sort(placed.begin(), placed.end());
    for (const uint64_t p : placed) {
        std::vector<LineDeparture>& hour = out.hours[p >> 44];
        const auto minute = static_cast<uint8_t>(p >> 38 & 63);
        const auto note = static_cast<uint32_t>(p);
        // Departures of one minute stand together at the hour's end.
        bool repeated = false;
        for (size_t d = hour.size(); d-- > 0 && hour[d].minute == minute;) {
            repeated = repeated || hour[d].note == note;
        }
        if (!repeated) hour.push_back({minute, note});
    }
    for (int key = 1; key <= 24; ++key) {
        std::vector<LineDeparture>& hour = out.hours[key];
        if (hour.size() <= departuresPerHour) continue;
        char keyText[8];
        std::snprintf(keyText, sizeof keyText, "%02d", key);
        warn(f, fillMessage(tr("the timetable \"{1}\" has {2} departures in hour {3}, and a route "
                               "file holds 60: the {4} after the 60th are dropped"),
                            {shownName, std::to_string(hour.size()), keyText,
                             std::to_string(hour.size() - departuresPerHour)}));
        hour.resize(departuresPerHour);
    }
}

// The direction of each trip: its direction_id when every trip of the route has one; else
// whether it runs along the order of the stations (0) or against it (1).
std::vector<int> tripDirections(const Feed& feed, const std::vector<Trip>& trips,
                                const std::vector<int>& position) {
    bool allGiven = true;
    for (const Trip& t : trips) allGiven = allGiven && feed.trips[t.index].direction >= 0;
    std::vector<int> directions;
    for (const Trip& t : trips) {
        if (allGiven) {
            directions.push_back(feed.trips[t.index].direction);
            continue;
        }
        int along = 0;
        for (size_t i = 1; i < t.stops.size(); ++i) {
            const int a = position[t.stops[i - 1].station];
            const int b = position[t.stops[i].station];
            along += b > a ? 1 : b < a ? -1 : 0;
        }
        directions.push_back(along >= 0 ? 0 : 1);
    }
    return directions;
}

// The route's name: route_short_name and route_long_name, or its route_id when it has neither.
std::string routeName(const FeedRoute& route) {
    if (route.shortName.empty() && route.longName.empty()) return route.id;
    if (route.shortName.empty() || route.shortName == route.longName) return route.longName;
    if (route.longName.empty()) return route.shortName;
    return route.shortName + " " + route.longName;
}

// The timetables of a station: one per group of days and direction gathered there, named by the
// station, the days and where most of its departures go ("X方面"); when both directions of one
// group of days go mostly to one place (a loop run both ways), 下り (0) and 上り (1).
void formTimetables(RouteForming& f, const std::string& shownStation, Gathered* groups,
                    uint32_t count, LineRoute& route, LineStation& station) {
    std::vector<uint32_t> usual(count, UINT32_MAX);
    for (uint32_t g = 0; g < count; ++g) {
        if (!groups[g].departures.empty()) usual[g] = usualEnd(f, groups[g].departures);
    }
    size_t formed = 0;
    for (uint32_t g = 0; g < count; ++g) {
        Gathered& gathered = groups[g];
        if (gathered.departures.empty() || ++formed > timetablesPerStation) continue;
        bool shared = false;
        for (uint32_t other = 0; other < count; ++other) {
            shared = shared || (other != g && usual[other] == usual[g] &&
                                groups[other].days == gathered.days);
        }
        const std::string direction =
            shared ? (gathered.direction == 0 ? "下り" : "上り") : f.ends[usual[g]].name + "方面";
        const std::string shown = shownStation + daysName(gathered.days) + direction;
        LineTimetable timetable;
        timetable.name = uniqueName(
            cp932Name(shown, tr("the timetable's name"), f.file, f.warnings), f.sections);
        formHours(f, gathered, usual[g], shown, route, timetable);
        station.timetables.push_back(std::move(timetable));
    }
    if (formed > timetablesPerStation) {
        warn(f, fillMessage(tr("the station \"{1}\" has {2} timetables, and a station holds 255: "
                               "the {3} after the 255th are dropped"),
                            {shownStation, std::to_string(formed),
                             std::to_string(formed - timetablesPerStation)}));
    }
}

// A station where nothing departs (where trips only end, or nobody is picked up) still needs a
// timetable for the import: one per group of days holding the trips' arrivals there, named by
// the station, the days and 到着, without notes (every arrival counted under end 0).
void formArrivals(RouteForming& f, const std::string& shownStation, uint32_t stationStop,
                  LineRoute& route, LineStation& station) {
    std::map<int, Gathered> byDays;  // by daysRank: the direction is no part of the name
    for (const Trip& trip : f.trips) {
        const FeedTrip& feedTrip = f.feed.trips[trip.index];
        const uint16_t days = f.feed.services[feedTrip.service].days;
        const int32_t first = trip.stops.front().time;
        for (size_t s = 1; s < trip.stops.size(); ++s) {
            const TripStop& stop = trip.stops[s];
            if (stop.station != stationStop || stop.time < 0) continue;
            Gathered& g = byDays.emplace(daysRank(days), Gathered{days, 0, {}, {}}).first->second;
            if (!feedTrip.byFrequency || first < 0) {
                g.departures.push_back({stop.time, 0});
                continue;
            }
            forEachRunDeparture(feedTrip.frequencies, stop.time - first,
                                [&](int32_t time, int32_t) {
                                    g.departures.push_back({time, 0});
                                });
        }
    }
    for (auto& days : byDays) {
        if (station.timetables.size() == timetablesPerStation) break;
        Gathered& g = days.second;
        const std::string shown = shownStation + daysName(g.days) + "到着";
        LineTimetable timetable;
        timetable.name = uniqueName(
            cp932Name(shown, tr("the timetable's name"), f.file, f.warnings), f.sections);
        formHours(f, g, 0, shown, route, timetable);
        station.timetables.push_back(std::move(timetable));
    }
}

// The drawing of a line without shapes: each pair of stations next to each other on a trip, once,
// from the one earlier in the order, the stations without coordinates passed over. Only what
// trains run is drawn: no line joins a branch's end to the trunk.
void drawnSegments(const Feed& feed, const std::vector<Trip>& trips,
                   const std::vector<int>& position, const std::vector<LinePoint>& places,
                   std::vector<std::vector<LinePoint>>& lines) {
    std::set<std::pair<int, int>> pairs;
    for (const Trip& trip : trips) {
        int last = -1;
        for (const TripStop& stop : trip.stops) {
            const int at = position[stop.station];
            if (at < 0 || !feed.stops[stop.station].placed) continue;
            if (last >= 0 && last != at) pairs.emplace(std::min(last, at), std::max(last, at));
            last = at;
        }
    }
    for (const auto& p : pairs) {
        lines.push_back(
            {places[static_cast<size_t>(p.first)], places[static_cast<size_t>(p.second)]});
    }
}

void formRoute(RouteForming& f, const FeedRoute& feedRoute, LineRoute& route) {
    const Feed& feed = f.feed;
    const std::vector<Trip>& trips = f.trips;
    const std::string shownRoute = routeName(feedRoute);
    route.name = cp932Name(shownRoute, tr("the route's name"), f.file, f.warnings);
    findEnds(f);
    Pattern order = stationOrder(trips);
    if (order.size() > stationsPerRoute) {
        warn(f, fillMessage(
                    tr("the route \"{1}\" has {2} stations, and a route file holds 255: the {3} "
                       "after the 255th are dropped, with their departures"),
                    {shownRoute, std::to_string(order.size()),
                     std::to_string(order.size() - stationsPerRoute)}));
    }
    // Each stop's place in the order, -1 for none.
    std::vector<int> position(feed.stops.size(), -1);
    for (size_t s = 0; s < order.size(); ++s) position[order[s]] = static_cast<int>(s);
    const std::vector<int> directions = tripDirections(feed, trips, position);
    for (size_t s = stationsPerRoute; s < order.size(); ++s) position[order[s]] = -1;
    order.resize(std::min(order.size(), stationsPerRoute));

    // The timetables a station may have: a group of days and a direction each, in the order they
    // come at the station; each trip's among them.
    std::map<std::tuple<int, int>, uint32_t> groupOf;
    for (size_t t = 0; t < trips.size(); ++t) {
        groupOf.emplace(
            std::make_tuple(daysRank(feed.services[feed.trips[trips[t].index].service].days),
                            directions[t]),
            0);
    }
    uint32_t groups = 0;
    for (auto& group : groupOf) group.second = groups++;
    std::vector<uint32_t> groupOfTrip;
    std::vector<uint16_t> groupDays(groups);
    for (size_t t = 0; t < trips.size(); ++t) {
        const uint16_t days = feed.services[feed.trips[trips[t].index].service].days;
        groupOfTrip.push_back(groupOf[std::make_tuple(daysRank(days), directions[t])]);
        groupDays[groupOfTrip.back()] = days;
    }
    // Each station's departures, by group: [station * groups + group].
    std::vector<Gathered> gathered(order.size() * groups);
    for (size_t t = 0; t < trips.size(); ++t) {
        const Trip& trip = trips[t];
        const FeedTrip& feedTrip = feed.trips[trip.index];
        const uint32_t group = groupOfTrip[t];
        const uint32_t end = f.tripEnds[t];
        // A trip of frequencies.txt runs as its runs say, its stop times only spacing its stops.
        const int32_t first = trip.stops.front().time;
        const bool byFrequency = feedTrip.byFrequency && first >= 0;
        for (size_t s = 0; s + 1 < trip.stops.size(); ++s) {
            const TripStop& stop = trip.stops[s];
            if (!stop.pickup || stop.time < 0) continue;
            const int at = position[stop.station];
            if (at < 0) continue;
            Gathered& g = gathered[static_cast<size_t>(at) * groups + group];
            g.days = groupDays[group];
            g.direction = directions[t];
            if (!byFrequency) {
                g.departures.push_back({stop.time, end});
                continue;
            }
            forEachRunDeparture(feedTrip.frequencies, stop.time - first,
                                [&](int32_t time, int32_t headway) {
                                    if (headway != 0) {
                                        g.headways.emplace_back(g.departures.size(), headway);
                                    }
                                    g.departures.push_back({time, end});
                                });
        }
    }

    for (size_t s = 0; s < order.size(); ++s) {
        LineStation station;
        station.stop = order[s];
        const std::string shownStation = stationName(feed.stops[order[s]]);
        station.name = uniqueName(
            cp932Name(shownStation, tr("the station's name"), f.file, f.warnings), f.sections);
        formTimetables(f, shownStation, &gathered[s * groups], groups, route, station);
        if (station.timetables.empty()) {
            formArrivals(f, shownStation, order[s], route, station);
        }
        const FeedStop& place = feed.stops[order[s]];
        route.places.push_back(place.placed ? LinePoint{place.lat, place.lon} : LinePoint{0, 0});
        route.stations.push_back(std::move(station));
    }

    // The drawing: the shapes the trips follow, else the segments the trips run.
    std::vector<uint32_t> drawn;  // into the feed's tripTexts
    for (const Trip& trip : trips) {
        const uint32_t shape = feed.trips[trip.index].shapeId;
        if (std::find(drawn.begin(), drawn.end(), shape) != drawn.end()) continue;
        const auto found = feed.shapes.find(feed.tripTexts[shape]);
        if (found == feed.shapes.end()) continue;
        drawn.push_back(shape);
        std::vector<LinePoint> line;
        for (const ShapePoint& p : found->second) line.push_back({p.lat, p.lon});
        route.lines.push_back(std::move(line));
    }
    if (route.lines.empty()) drawnSegments(feed, trips, position, route.places, route.lines);
}

}  // namespace

void formRoutes(const Feed& feed, const std::string& feedPath, std::vector<FeedProblem>& warnings,
                const std::function<void(size_t count)>& counted,
                const std::function<void(size_t position, LineRoute& route)>& made) {
    // Where each route's trips lie among the rows grouped by trip; a route's trips are made from
    // them only while the route is formed.
    std::vector<std::vector<RowSpan>> spansOf(feed.routes.size());
    const std::deque<StopTimeRow>& rows = feed.stopTimes;
    size_t at = 0;
    for (RowAt begin = rows.begin(), end = begin; begin != rows.end(); begin = end) {
        const uint32_t trip = begin->trip;
        while (end != rows.end() && end->trip == trip) ++end;
        const size_t count = static_cast<size_t>(end - begin);
        spansOf[feed.trips[trip].route].push_back({at, at + count});
        at += count;
    }
    // The routes with a trip of two stations or more, the first registryCapacity of them formed.
    std::vector<size_t> formed;
    size_t withTrips = 0;
    for (size_t r = 0; r < feed.routes.size(); ++r) {
        if (!hasTrip(feed, spansOf[r])) continue;
        if (++withTrips <= registryCapacity) formed.push_back(r);
    }
    // Each route on its own, several at once; what each tells is told in the order of the
    // routes. A route being formed holds its trips and departures besides the whole feed, so
    // no more than formingThreads at once, whatever the machine: that keeps the memory below
    // the size of the stop times, and more cores gain little over the read.
    constexpr size_t formingThreads = 8;
    counted(formed.size());
    std::vector<std::vector<FeedProblem>> told(formed.size());
    forEachIndex(formed.size(), std::min(machineCores(), formingThreads), [&](size_t i) {
        std::vector<Trip> trips;
        for (const RowSpan& span : spansOf[formed[i]]) {
            Trip trip = tripFrom(feed, rows.begin() + static_cast<ptrdiff_t>(span.begin),
                                 rows.begin() + static_cast<ptrdiff_t>(span.end));
            if (trip.stops.size() >= 2) trips.push_back(std::move(trip));
        }
        RouteForming f{feed, feedPath, trips, told[i], {keyRouteSection}, {}, {}, {}, {}};
        LineRoute route;
        formRoute(f, feed.routes[formed[i]], route);
        trips = std::vector<Trip>();  // the route alone is held while it is made into files
        made(i, route);
    });
    for (std::vector<FeedProblem>& route : told) {
        warnings.insert(warnings.end(), std::make_move_iterator(route.begin()),
                        std::make_move_iterator(route.end()));
    }
    if (withTrips > registryCapacity) {
        warnings.push_back(
            {feedPath, 0, 0,
             fillMessage(
                 tr("the feed has {1} routes with trips, and a database holds "
                    "100: the {2} after the 100th are not written"),
                 {std::to_string(withTrips), std::to_string(withTrips - registryCapacity)})});
    }
}
