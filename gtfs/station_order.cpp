#include "gtfs/station_order.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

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

// The drawing of a line without shapes: each pair of stations next to each other on a trip, once,
// from the one earlier in the order, the stations without coordinates passed over. Only what
// trains run is drawn: no line joins a branch's end to the trunk.
void drawnSegments(const Feed& feed, const std::vector<Trip>& trips,
                   const std::vector<int>& position, const std::vector<LinePoint>& places,
                   std::vector<std::vector<LinePoint>>& lines) {
    // Each pair once, by the two places in the order (a line holds at most 255 stations).
    const size_t n = places.size();
    std::vector<bool> run(n * n, false);
    for (const Trip& trip : trips) {
        int last = -1;
        for (const TripStop& stop : trip.stops) {
            const int at = position[stop.station];
            if (at < 0 || !feed.stations[stop.station].placed) continue;
            if (last >= 0 && last != at) {
                run[static_cast<size_t>(std::min(last, at)) * n +
                    static_cast<size_t>(std::max(last, at))] = true;
            }
            last = at;
        }
    }
    for (size_t from = 0; from < n; ++from) {
        for (size_t to = from + 1; to < n; ++to) {
            if (run[from * n + to]) lines.push_back({places[from], places[to]});
        }
    }
}

}  // namespace

Pattern stationOrder(const std::vector<Trip>& trips) {
    struct Run {
        Pattern pattern;
        size_t stations, trips;
    };
    std::map<Pattern, size_t> seen;  // pattern -> its place in `runs`
    std::vector<Run> runs;
    Pattern p;  // the trip's, in one buffer for all: most trips run a pattern already seen
    for (const Trip& trip : trips) {
        p.clear();
        for (const TripStop& s : trip.stops) p.push_back(s.station);
        const auto found = seen.find(p);
        if (found != seen.end()) {
            ++runs[found->second].trips;
            continue;
        }
        seen.emplace(p, runs.size());
        Pattern distinct = p;
        std::sort(distinct.begin(), distinct.end());
        const size_t stations =
            static_cast<size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
        runs.push_back({p, stations, 1});
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.stations != b.stations ? a.stations > b.stations : a.trips > b.trips;
    });
    Pattern order;
    for (const Run& r : runs) placePattern(r.pattern, order);
    return order;
}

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

void drawLine(const Feed& feed, const std::vector<Trip>& trips, const std::vector<int>& position,
              LineRoute& route) {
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
