// What a feed holds before it is converted, for a front end that lets the user choose: its
// routes as the route files will hold them, with their stations and trips, and its editions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gtfs/feed.h"

struct PlannedRoute {
    std::string id;    // route_id, as FeedChoice::routes takes it
    std::string name;  // code page 932, as the route file names it
    size_t stations = 0;
    size_t trips = 0;  // of the edition chosen, with two stations or more
};

struct FeedPlan {
    std::vector<FeedEdition> editions;  // in order
    uint32_t edition = 0;               // the one `choice` writes
    std::vector<PlannedRoute> routes;   // the route files a run writes, in their order
};

// Reads the feed at `feedPath` (a zip or a folder) as convertFeed reads it with `choice` and
// forms its routes, writing nothing. False, with `error` set, when the feed cannot be read.
bool planFeed(const std::string& feedPath, const FeedChoice& choice, FeedPlan& plan,
              FeedProblem& error);

// The choice that writes the routes of `plan` flagged in `taken` (one flag a route) from the
// edition numbered `edition`: every route when all are taken, and the edition in force on
// `today` (as FeedChoice::today) unless another is asked for.
FeedChoice plannedChoice(const FeedPlan& plan, const std::vector<bool>& taken, uint32_t edition,
                         int32_t today);

// Today's date for choosing an edition (days since 1970-01-01): STAVORA_TODAY (YYYYMMDD) when
// set, so that a run can be repeated on another day; else the system's local date. False, with
// `problem` set, when STAVORA_TODAY is no date.
bool feedToday(int32_t& today, std::string& problem);
