// A route's timetables: each station's departures gathered by group of days and direction, and
// each group as a timetable of the route file, its departures in the hour lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gtfs/route_forming.h"
#include "gtfs/routes.h"

// The timetables of a station: one per group of days and direction gathered there, named by the
// station, the days and where most of its departures go ("X方面"); when both directions of one
// group of days go mostly to one place (a loop run both ways), 下り (0) and 上り (1).
void formTimetables(RouteForming& f, const std::string& shownStation, Gathered* groups,
                    uint32_t count, LineRoute& route, LineStation& station);

// A station where nothing departs (where trips only end, or nobody is picked up) still needs a
// timetable for the import: one per group of days holding the trips' arrivals there, named by
// the station, the days and 到着, without notes (every arrival counted under end 0).
void formArrivals(RouteForming& f, const std::string& shownStation, uint32_t stationStop,
                  LineRoute& route, LineStation& station);

// Each station's departures by group of days and direction: [station * groups + group], for the
// `stations` of the order at `position` (each station's place in it, -1 for none), each trip in the
// direction `directions` gives it. A departure is a stop where a trip picks up and goes on; a trip
// of frequencies.txt gives one for each of its runs' departures.
std::vector<Gathered> gatherDepartures(const RouteForming& f, size_t stations,
                                       const std::vector<int>& position,
                                       const std::vector<int>& directions, uint32_t& groups);
