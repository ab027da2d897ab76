// A feed's routes as route files hold them: each route's stations in the order of the line, and
// at each station a timetable for every group of days and direction that departs there, its
// departures in the hours of a route file with a note where a trip ends elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gtfs/feed.h"
#include "store/route.h"

struct LineDeparture {
    uint8_t minute;
    uint32_t note;  // into its route's notes; 0 for none
};

struct LineTimetable {
    std::string name;                      // code page 932, unique in its route file
    std::vector<LineDeparture> hours[25];  // [1] ... [24], the hour keys 01 ... 24
};

struct LineStation {
    std::string name;  // code page 932, unique in its route file
    uint32_t stop;     // into the feed's stations
    std::vector<LineTimetable> timetables;
};

struct LinePoint {
    double lat, lon;
};

struct LineRoute {
    std::string name;                               // code page 932
    std::vector<std::string> notes{std::string()};  // code page 932, as hour lines hold them
    std::vector<LineStation> stations;
    // The drawing of the line: the shapes of its trips, or its stations in order when the feed
    // has no shapes; and each station's place (0, 0 when the feed gives none).
    std::vector<std::vector<LinePoint>> lines;
    std::vector<LinePoint> places;
};

// Forms the routes of `feed` that have departures, in the order of routes.txt, at most
// registryCapacity of them. `counted` is told how many before any is formed; each route is then
// handed to `made` with its position (from 0) on the thread that formed it, several at once, so
// that the caller can turn it into its files and let it go while the next ones are formed. Every
// limit met and every character or byte a name loses is told in `warnings` (file: the feed's
// path `feedPath`), in the order of the routes.
void formRoutes(const Feed& feed, const std::string& feedPath, std::vector<FeedProblem>& warnings,
                const std::function<void(size_t count)>& counted,
                const std::function<void(size_t position, LineRoute& route)>& made);
