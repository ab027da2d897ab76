// What the forming of one route works with: the feed, the route's trips, and what its names,
// notes and timetables gather as they are formed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtfs/feed.h"
#include "gtfs/trip_patterns.h"
#include "import/route_keys.h"

struct StopDeparture {
    int32_t time;  // seconds
    uint32_t end;  // into the route's ends (RouteForming::ends)
};

// A timetable being gathered: a station's departures of one group of days and one direction.
struct Gathered {
    uint16_t days;  // serviceDays
    int direction;
    std::vector<StopDeparture> departures;
    // The first departures of runs of frequencies.txt by headway, few: each one's place in
    // `departures` (in order), and its headway.
    std::vector<std::pair<size_t, int32_t>> headways;
};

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
    std::vector<uint64_t> sorting;              // room for sorting them
};

inline void warn(RouteForming& f, const std::string& text) {
    f.warnings.push_back({f.file, 0, 0, text});
}
