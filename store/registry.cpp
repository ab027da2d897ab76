/*
 * Keeps the stored routes in one array, where only the slots below the count are in use, and frees
 * whole route trees. Adding and taking back work at the end, so other routes keep their indexes.
 * Releasing goes from the innermost blocks outwards, since a record holds the pointers and counts
 * that lead to what it owns.
 */
#include "platform/memory.h"
#include "store/route.h"

namespace {
RouteRegistry registry;

template <class Visit>
void forEachStation(Visit visit) {
    for (uint16_t r = 0; r < registry.count; ++r) {
        const Route* route = registry.routes[r];
        for (uint8_t s = 0; s < route->stationCount; ++s) visit(*route, route->stations[s]);
    }
}
}  // namespace

void registryClear() {
    registry.count = 0;
}

bool registryAdd(Route* route) {
    if (registry.count >= registryCapacity) return false;
    registry.routes[registry.count++] = route;
    return true;
}

Route* registryTakeLast() {
    if (registry.count == 0) return nullptr;
    Route* route = registry.routes[--registry.count];
    // The caller owns the route now, so the slot keeps no second pointer to it.
    registry.routes[registry.count] = nullptr;
    return route;
}

uint16_t registryCount() {
    return registry.count;
}

Route* routeAt(size_t index) {
    return index < registry.count ? registry.routes[index] : nullptr;
}

void registryReleaseAll() {
    for (uint16_t i = 0; i < registry.count; ++i) releaseRoute(registry.routes[i]);
    registry.count = 0;
}

uint32_t totalRecordCount() {
    uint32_t total = registry.count;
    forEachStation([&](const Route&, const Station& station) {
        // The 1 is the station's own record: one route with two stations of 3 timetables and 1
        // guide each gives 1 + 2 * (1 + 3 + 1) = 11.
        total += 1u + station.timetableCount + station.guideCount;
    });
    return total;
}

void releaseStations(Station*& stations, size_t count) {
    if (!stations) return;
    for (size_t s = 0; s < count; ++s) {
        Station& station = stations[s];
        releaseBlock(station.name);
        releaseBlock(station.map);
        // The loop goes by the count alone, so a null array is skipped whatever its count says.
        if (station.timetables) {
            for (size_t t = 0; t < station.timetableCount; ++t) {
                releaseBlock(station.timetables[t].name);
                // Departures and notes lie in this same block and go with it.
                releaseBlock(station.timetables[t].hours);
            }
            releaseBlock(station.timetables);
        }
        if (station.guides) {
            for (size_t g = 0; g < station.guideCount; ++g) {
                Guide& guide = station.guides[g];
                releaseBlock(guide.name);
                releaseBlock(guide.picture);
                releaseBlock(guide.text);
            }
            releaseBlock(station.guides);
        }
    }
    releaseBlock(stations);
}

void releaseRoute(Route*& route) {
    if (!route) return;
    releaseBlock(route->name);
    releaseBlock(route->map);
    releaseStations(route->stations, route->stationCount);
    releaseBlock(route);
}
