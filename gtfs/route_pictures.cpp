/*
 * Converts the route's lines and places to map points once, then draws the same map repeatedly,
 * first unmarked and then with one station marked at a time.
 */
#include "gtfs/route_pictures.h"

#include "gtfs/route_map.h"
#include "routefile/writer.h"

std::vector<RoutePicture> routePictures(const LineRoute& route, const std::string& stem) {
    std::vector<std::vector<MapPoint>> lines;
    for (const std::vector<LinePoint>& line : route.lines) {
        lines.emplace_back();
        for (const LinePoint& p : line) lines.back().push_back({p.lat, p.lon});
    }
    std::vector<MapPoint> stations;
    for (const LinePoint& p : route.places) stations.push_back({p.lat, p.lon});
    std::vector<RoutePicture> pictures;
    const auto picture = [&](std::string fileName, int marked) {
        const std::vector<uint8_t> bmp = drawRouteMap(lines, stations, marked);
        pictures.push_back({std::move(fileName), std::string(bmp.begin(), bmp.end())});
    };
    picture(routePictureName(stem), -1);
    // Names count stations from 1, as routeFileText does, while the mark is an index from 0.
    // Places and stations run parallel, so `s` fits both.
    for (size_t s = 0; s < route.stations.size(); ++s) {
        picture(stationPictureName(stem, s + 1), static_cast<int>(s));
    }
    return pictures;
}
