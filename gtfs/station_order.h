// The line a route's trips run: its stations in order, each trip's direction along it, and its
// drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "gtfs/feed.h"
#include "gtfs/routes.h"
#include "gtfs/trip_patterns.h"

using Pattern = std::vector<uint32_t>;

// The stations of the line: the pattern of the most stations (of those, the one most trips run)
// as its trunk, then those of the others where they fit, each station once.
Pattern stationOrder(const std::vector<Trip>& trips);

// The direction of each trip: its direction_id when every trip of the route has one; else
// whether it runs along the order of the stations (0) or against it (1). `position` is each
// station's place in the order, -1 for none.
std::vector<int> tripDirections(const Feed& feed, const std::vector<Trip>& trips,
                                const std::vector<int>& position);

// The drawing of the line into route.lines: the shapes its trips follow, else the segments the
// trips run between the stations at `position` (route.places, in the order).
void drawLine(const Feed& feed, const std::vector<Trip>& trips, const std::vector<int>& position,
              LineRoute& route);
