#include "gtfs/routes.h"

#include <algorithm>
#include <deque>

#include "gtfs/route_forming.h"
#include "gtfs/route_names.h"
#include "gtfs/station_order.h"
#include "gtfs/timetables.h"
#include "gtfs/trip_patterns.h"
#include "log/language.h"
#include "platform/threads.h"

namespace {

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
    // Each station's place in the order, -1 for none.
    std::vector<int> position(feed.stations.size(), -1);
    for (size_t s = 0; s < order.size(); ++s) position[order[s]] = static_cast<int>(s);
    const std::vector<int> directions = tripDirections(feed, trips, position);
    for (size_t s = stationsPerRoute; s < order.size(); ++s) position[order[s]] = -1;
    order.resize(std::min(order.size(), stationsPerRoute));

    uint32_t groups = 0;
    std::vector<Gathered> gathered =
        gatherDepartures(f, order.size(), position, directions, groups);
    for (size_t s = 0; s < order.size(); ++s) {
        LineStation station;
        station.stop = order[s];
        const std::string shownStation = stationName(feed.stations[order[s]]);
        station.name = uniqueName(
            cp932Name(shownStation, tr("the station's name"), f.file, f.warnings), f.sections);
        formTimetables(f, shownStation, &gathered[s * groups], groups, route, station);
        if (station.timetables.empty()) {
            formArrivals(f, shownStation, order[s], route, station);
        }
        const FeedStop& place = feed.stations[order[s]];
        route.places.push_back(place.placed ? LinePoint{place.lat, place.lon} : LinePoint{0, 0});
        route.stations.push_back(std::move(station));
    }
    drawLine(feed, trips, position, route);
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
            Trip trip = tripFrom(rows.begin() + static_cast<ptrdiff_t>(span.begin),
                                 rows.begin() + static_cast<ptrdiff_t>(span.end));
            if (trip.stops.size() >= 2) trips.push_back(std::move(trip));
        }
        RouteForming f{feed, feedPath, trips, told[i], {keyRouteSection}, {}, {}, {}, {}, {}};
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
