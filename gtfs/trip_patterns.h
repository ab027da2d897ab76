// A trip as a route is formed from it: its stations in order, each with its time, made from the
// feed's stop times of the trip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "gtfs/feed.h"

struct TripStop {
    uint32_t station;  // into feed.stations
    int32_t time;      // seconds
    bool pickup;
};

struct Trip {
    uint32_t index;  // into feed.trips
    std::vector<TripStop> stops;
};

// The trip's stops from its rows: platforms of one station in a row are that station once (its
// last time), and a stop without a time takes one evenly between the times around it.
using RowAt = std::deque<StopTimeRow>::const_iterator;
Trip tripFrom(RowAt begin, RowAt end);

// Where a trip's rows lie among the feed's stop times, by their places: two numbers rather than
// two iterators of the rows, a trip of a large feed being one of hundreds of thousands.
struct RowSpan {
    size_t begin, end;
};

// Whether one of the trips at `spans` has two stations or more (tripFrom makes a trip of it).
bool hasTrip(const Feed& feed, const std::vector<RowSpan>& spans);
