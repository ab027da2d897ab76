// A line's map as the handheld shows it: a 160 x 160 one-bit picture of the line's course and its
// stations, drawn from the feed's coordinates.
#pragma once

#include <cstdint>
#include <vector>

struct MapPoint {
    double lat, lon;
};

// The side of the picture in pixels: the handheld's screen.
constexpr int routeMapSide = 160;

// A 160 x 160 one-bit BMP (the handheld's screen), file bytes ready to write: the line through
// each polyline of `lines` (a shape, or the stations in order when the feed has no shapes) and a
// dot for each of `stations`, all fitted to the picture with a margin keeping the aspect
// (longitude scaled by cos(latitude)); station `marked` (an index, or -1 for none) drawn so it
// stands out (a larger ring). The same inputs give the same bytes on every platform. Points
// without coordinates (0, 0) or outside the globe's ranges are left out; with no point at all the
// picture is white, and points that all fall together are drawn at its centre.
std::vector<uint8_t> drawRouteMap(const std::vector<std::vector<MapPoint>>& lines,
                                  const std::vector<MapPoint>& stations, int marked);
