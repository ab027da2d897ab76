#include "gtfs/routes.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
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

// Places the stations of `pattern` that `order` lacks where their neighbours put them: after
// the station before them on the pattern, or before the one after them; a pattern sharing no
// station goes at the end. A pattern running the other way is read backwards first.
void placePattern(Pattern pattern, Pattern& order) {
    int rising = 0, falling = 0, previous = -1;
    for (uint32_t station : pattern) {
        const int at = positionIn(order, station);
        if (at < 0) continue;
        if (previous >= 0) (at > previous ? rising : falling) += 1;
        previous = at;
    }
    if (falling > rising) std::reverse(pattern.begin(), pattern.end());
    std::vector<uint32_t> waiting;  // stations before the first one the order knows
    int after = -1;                 // where the last known station is in the order
    for (uint32_t station : pattern) {
        const int at = positionIn(order, station);
        if (at >= 0) {
            order.insert(order.begin() + at, waiting.begin(), waiting.end());
            after = at + static_cast<int>(waiting.size());
            waiting.clear();
        } else if (after >= 0) {
            order.insert(order.begin() + ++after, station);
        } else {
            waiting.push_back(station);
        }
    }
    order.insert(order.end(), waiting.begin(), waiting.end());
}

// The stations of the line: the longest pattern's, then those of the others where they fit.
Pattern stationOrder(const std::vector<Trip>& trips) {
    std::map<Pattern, size_t> seen;  // pattern -> first trip
    std::vector<Pattern> patterns;
    for (size_t t = 0; t < trips.size(); ++t) {
        Pattern p;
        for (const TripStop& s : trips[t].stops) p.push_back(s.station);
        if (seen.emplace(p, t).second) patterns.push_back(std::move(p));
    }
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const Pattern& a, const Pattern& b) { return a.size() > b.size(); });
    Pattern order;
    for (const Pattern& p : patterns) placePattern(p, order);
    return order;
}

// ---- Timetables -------------------------------------------------------------------------

struct Departure {
    int32_t time;          // seconds
    uint32_t destination;  // the station its trip ends at
    uint32_t trip;         // into the route's trips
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

// The stop that names the end of a trip in a note: its headsign, else its last stop's name.
std::string endName(const Feed& feed, uint32_t trip, uint32_t destination) {
    const std::string& headsign = feed.tripTexts[feed.trips[trip].headsign];
    return headsign.empty() ? feed.stops[destination].name : headsign;
}

std::string stationName(const FeedStop& stop) {
    return stop.name.empty() ? stop.id : stop.name;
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

// The most frequent of `values` (the smallest of those as frequent).
template <class T>
T mostFrequent(const std::vector<T>& values) {
    std::map<T, size_t> counts;
    for (const T& v : values) ++counts[v];
    T best{};
    size_t most = 0;
    for (const auto& c : counts) {
        if (c.second > most) {
            best = c.first;
            most = c.second;
        }
    }
    return best;
}

constexpr uint32_t noNote = UINT32_MAX;  // a trip's note not yet looked for

// The forming of one route: the feed and what is worked out of it once, and the route's own.
struct RouteForming {
    const Feed& feed;
    const std::string& file;
    const std::vector<Trip>& trips;
    std::vector<FeedProblem>& warnings;
    std::vector<std::string> sections{keyRouteSection};
    std::map<std::string, uint32_t> noteIndex;  // the route's notes by the end they name (UTF-8)
    std::vector<uint32_t> endCounts;            // by stop, all 0 between timetables
    std::vector<uint32_t> tripNotes;            // by trip: its note, or noNote
    std::vector<uint64_t> placed;               // a timetable's departures, as placeOf makes them
};

void warn(RouteForming& f, const std::string& text) {
    f.warnings.push_back({f.file, 0, 0, text});
}

// Where most departures end: of the stops ends most often at, the first in stops.txt.
uint32_t usualEnd(RouteForming& f, const std::vector<Departure>& departures) {
    std::vector<uint32_t>& counts = f.endCounts;
    for (const Departure& d : departures) ++counts[d.destination];
    uint32_t usual = 0, most = 0;
    for (const Departure& d : departures) {
        const uint32_t count = counts[d.destination];
        if (count > most || (count == most && d.destination < usual)) {
            usual = d.destination;
            most = count;
        }
    }
    for (const Departure& d : departures) counts[d.destination] = 0;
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
// a departure twice at one minute with one note once, at most 60 an hour; a note where the trip
// ends elsewhere than most departures do.
void formHours(RouteForming& f, Gathered& g, const std::string& shownName, LineRoute& route,
               LineTimetable& out) {
    const uint32_t usual = usualEnd(f, g.departures);
    std::vector<uint64_t>& placed = f.placed;
    placed.clear();
    placed.reserve(g.departures.size());
    auto headway = g.headways.begin();
    for (size_t at = 0; at < g.departures.size(); ++at) {
        const Departure& d = g.departures[at];
        uint32_t note = 0;
        if (d.destination != usual) {
            uint32_t& tripNote = f.tripNotes[d.trip];
            if (tripNote == noNote) {
                tripNote = noteNamed(f, route, shownName,
                                     endName(f.feed, f.trips[d.trip].index, d.destination));
            }
            note = tripNote;
        }
        if (headway != g.headways.end() && headway->first == at) {
            // Where a run by headway starts, its times are as often as its headway, not exact.
            std::string text = headwayText((headway++)->second);
            if (d.destination != usual) {
                text = endName(f.feed, f.trips[d.trip].index, d.destination) + "・" + text;
            }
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

// The name a direction goes by: "X方面" after where most of its trips end, unless both
// directions end mostly at one place; then 下り (0) and 上り (1).
void directionNames(const Feed& feed, const std::vector<Trip>& trips,
                    const std::vector<int>& directions, std::string names[2]) {
    std::vector<uint32_t> ends[2];
    for (size_t t = 0; t < trips.size(); ++t) {
        ends[directions[t]].push_back(trips[t].stops.back().station);
    }
    uint32_t terminal[2] = {UINT32_MAX, UINT32_MAX};
    for (int d = 0; d < 2; ++d) {
        if (!ends[d].empty()) terminal[d] = mostFrequent(ends[d]);
    }
    const bool distinct = terminal[0] != terminal[1];
    for (int d = 0; d < 2; ++d) {
        names[d] = distinct && terminal[d] != UINT32_MAX
                       ? stationName(feed.stops[terminal[d]]) + "方面"
                       : (d == 0 ? "下り" : "上り");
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

void formRoute(RouteForming& f, const FeedRoute& feedRoute, LineRoute& route) {
    const Feed& feed = f.feed;
    const std::vector<Trip>& trips = f.trips;
    const std::string shownRoute = routeName(feedRoute);
    route.name = cp932Name(shownRoute, tr("the route's name"), f.file, f.warnings);
    f.endCounts.assign(feed.stops.size(), 0);
    f.tripNotes.assign(trips.size(), noNote);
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
    std::string directionName[2];
    directionNames(feed, trips, directions, directionName);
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
    // Each station's departures, by group: [station * groups + group].
    std::vector<Gathered> gathered(order.size() * groups);
    for (size_t t = 0; t < trips.size(); ++t) {
        const Trip& trip = trips[t];
        const FeedTrip& feedTrip = feed.trips[trip.index];
        const uint16_t days = feed.services[feedTrip.service].days;
        const uint32_t group = groupOf[std::make_tuple(daysRank(days), directions[t])];
        const uint32_t destination = trip.stops.back().station;
        // A trip of frequencies.txt runs as its runs say, its stop times only spacing its stops.
        const int32_t first = trip.stops.front().time;
        const bool byFrequency = feedTrip.byFrequency && first >= 0;
        for (size_t s = 0; s + 1 < trip.stops.size(); ++s) {
            const TripStop& stop = trip.stops[s];
            if (!stop.pickup || stop.time < 0) continue;
            const int at = position[stop.station];
            if (at < 0) continue;
            Gathered& g = gathered[static_cast<size_t>(at) * groups + group];
            g.days = days;
            g.direction = directions[t];
            const uint32_t tripAt = static_cast<uint32_t>(t);
            if (!byFrequency) {
                g.departures.push_back({stop.time, destination, tripAt});
                continue;
            }
            forEachRunDeparture(feedTrip.frequencies, stop.time - first,
                                [&](int32_t time, int32_t headway) {
                                    if (headway != 0) {
                                        g.headways.emplace_back(g.departures.size(), headway);
                                    }
                                    g.departures.push_back({time, destination, tripAt});
                                });
        }
    }

    for (size_t s = 0; s < order.size(); ++s) {
        LineStation station;
        station.stop = order[s];
        const std::string shownStation = stationName(feed.stops[order[s]]);
        station.name = uniqueName(
            cp932Name(shownStation, tr("the station's name"), f.file, f.warnings), f.sections);
        size_t count = 0;
        for (uint32_t group = 0; group < groups; ++group) {
            Gathered& g = gathered[s * groups + group];
            if (g.departures.empty() || ++count > timetablesPerStation) continue;
            const std::string shown = shownStation + daysName(g.days) + directionName[g.direction];
            LineTimetable timetable;
            timetable.name = uniqueName(
                cp932Name(shown, tr("the timetable's name"), f.file, f.warnings), f.sections);
            formHours(f, g, shown, route, timetable);
            station.timetables.push_back(std::move(timetable));
        }
        if (count > timetablesPerStation) {
            warn(f, fillMessage(
                        tr("the station \"{1}\" has {2} timetables, and a station holds 255: the "
                           "{3} after the 255th are dropped"),
                        {shownStation, std::to_string(count),
                         std::to_string(count - timetablesPerStation)}));
        }
        const FeedStop& place = feed.stops[order[s]];
        route.places.push_back(place.placed ? LinePoint{place.lat, place.lon} : LinePoint{0, 0});
        route.stations.push_back(std::move(station));
    }

    // The drawing: the shapes the trips follow, else the stations in order.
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
    if (route.lines.empty()) {
        std::vector<LinePoint> line;
        for (size_t s = 0; s < order.size(); ++s) {
            if (feed.stops[order[s]].placed) line.push_back(route.places[s]);
        }
        route.lines.push_back(std::move(line));
    }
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
