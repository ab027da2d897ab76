/*
 * Builds a trip's stops from its rows in two passes, first merging repeated stations, then filling
 * in missing times, and tells beforehand whether any trip would have two stations.
 */
#include "gtfs/trip_patterns.h"

#include <cstdint>

Trip tripFrom(RowAt begin, RowAt end) {
    // Reads the first row at once, so the range must not be empty.
    Trip trip{begin->trip, {}};
    trip.stops.reserve(static_cast<size_t>(end - begin));
    for (RowAt row = begin; row != end; ++row) {
        const uint32_t station = row->stop;
        // The seconds lie above the lowest bit, which is 0 where the trip picks up; -1 marks no
        // time.
        const int32_t time = hasTime(row->time) ? static_cast<int32_t>(row->time >> 1) : -1;
        const TripStop stop{station, time, (row->time & 1) == 0};
        if (!trip.stops.empty() && trip.stops.back().station == station) {
            // A repeat without a time leaves the earlier stop as it was.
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
                // Times 600 at place 2 and 900 at place 5 give 700 and 800 between.
                trip.stops[k].time =
                    static_cast<int32_t>(from + (to - from) * static_cast<int64_t>(k - last) /
                                                    static_cast<int64_t>(i - last));
            }
        }
        last = i;
    }
    return trip;
}

bool hasTrip(const Feed& feed, const std::vector<RowSpan>& spans) {
    for (const RowSpan& span : spans) {
        const RowAt first = feed.stopTimes.begin() + static_cast<ptrdiff_t>(span.begin);
        const RowAt end = feed.stopTimes.begin() + static_cast<ptrdiff_t>(span.end);
        for (RowAt row = first; row != end; ++row) {
            // One row differing from the first is enough, as equal neighbours merge.
            if (row->stop != first->stop) return true;
        }
    }
    return false;
}
