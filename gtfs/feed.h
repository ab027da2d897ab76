// A feed's tables as the timetables need them: stops, routes, trips, services and, compactly,
// every stop time of the trips chosen. stop_times.txt is read a chunk at a time and kept as 16
// bytes a row, far under the size of its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "gtfs/feed_source.h"

// A station the chosen trips call at. A stop's station is its parent, or the stop itself.
struct FeedStop {
    std::string id, name;  // name in UTF-8, as the feed gives it
    double lat = 0, lon = 0;
    bool placed = false;  // lat and lon given
};

struct FeedRoute {
    std::string id, shortName, longName;
    bool chosen = true;  // named by --route, or every route when none is
};

// A service's days: the days of the week of calendar.txt (bit 0 Monday ... bit 6 Sunday) from
// start to end, with the dates calendar_dates.txt adds and removes.
struct FeedService {
    std::string id;
    uint8_t weekdays = 0;
    int32_t start = 0, end = -1;  // days since 1970-01-01; end < start: no calendar row
    std::vector<int32_t> added, removed;
    int32_t first = 0, last = -1;  // the first and last day it runs on; last < first: none
    uint16_t days = 0;             // its days in the edition written (serviceDays); 0: not run
};

// A timetable revision: the days from `first` to `last` (days since 1970-01-01).
struct FeedEdition {
    int32_t first, last;
};

// A run of frequencies.txt: from start every headway while before end (seconds), end no more
// than a day after start; `exact` when its times are the schedule's (exact_times 1), not only
// its headway's.
struct FeedFrequency {
    int32_t start, end, headway;
    bool exact;
};

// Many trips share a headsign or a shape: each is held once, in Feed::tripTexts.
struct FeedTrip {
    uint32_t route, service;
    uint32_t headsign = 0, shapeId = 0;  // into Feed::tripTexts; 0: none given
    int8_t direction = -1;               // direction_id, -1 when not given
    bool chosen = false;  // of a chosen route, and running on --date when it is given
    // Run by frequencies.txt: its stop times only give the times between its stops. Its runs
    // are those of frequencies.txt that run at all.
    bool byFrequency = false;
    std::vector<FeedFrequency> frequencies;
};

// A stop time, compactly: `stop` is the station of the row's stop, into Feed::stations; `time` is
// the departure (the arrival when it is empty) in seconds shifted left by one, or noTime when the
// row has neither time; its low bit set when nobody is picked up there (pickup_type 1).
struct StopTimeRow {
    uint32_t trip, sequence, stop, time;
};
constexpr uint32_t noTime = UINT32_MAX - 1;
inline bool hasTime(uint32_t time) {
    return (time | 1u) != (noTime | 1u);
}

struct ShapePoint {
    uint32_t sequence;
    double lat, lon;
};

struct Feed {
    // Only the stations the chosen trips call at, in the order their stop times first name them:
    // a feed may have millions of stops, most of them platforms no trip written calls at, which
    // are read past.
    std::vector<FeedStop> stations;
    std::vector<FeedRoute> routes;
    std::vector<FeedService> services;
    std::vector<FeedEdition> editions;  // in order; none when no service runs on any day
    uint32_t edition = 0;               // the one written
    std::vector<FeedTrip> trips;
    std::vector<std::string> tripTexts{std::string()};  // the trips' headsigns and shape ids
    // Of the chosen trips, sorted by trip and sequence; in blocks, so that growing never holds
    // the rows twice.
    std::deque<StopTimeRow> stopTimes;
    std::unordered_map<std::string, std::vector<ShapePoint>> shapes;  // of the chosen trips
    bool namesInLanguage = true;  // false: the feed has no names in the language asked for
};

// The most stops a feed may have: every stop's id is held while the feed is read (about 40 bytes
// each), however few of them the trips call at, so a feed of more is refused rather than let
// take the machine's memory. Real feeds, a whole country's, have well under a million.
constexpr uint32_t feedStopLimit = 5000000;

// What to take of the feed.
struct FeedChoice {
    std::vector<std::string> routes;  // route_id, route_short_name or route_long_name; all if empty
    int32_t date = -1;                // days since 1970-01-01; -1: the whole edition
    int32_t today = -1;               // days since 1970-01-01, choosing the edition; -1: unknown
    // The language of the names (translations.txt), a BCP 47 tag: "ja", "en"; empty for
    // Japanese, not asked for, so that a feed without Japanese names is no note's matter.
    std::string language;
    uint32_t stopLimit = feedStopLimit;  // the most stops read (fewer in the tests)
};

// A warning of the feed's own, in UTF-8.
struct FeedProblem {
    std::string file;  // the table's path as feedTablePath gives it, or the feed's
    uint32_t line = 0, column = 0;
    std::string text;
};

// Opens the feed at `path`, a zip or a folder of its tables: false with `error` naming the feed
// and why it cannot be read as one.
bool openFeed(const std::string& path, FeedSource& source, FeedProblem& error);

// Reads the feed's tables. False, with `error` saying where and why, when a required table is
// missing or a table is malformed (an unclosed quote, a required column missing, a time that is
// no time); `warnings` receives what is read past (a --route matching nothing).
bool readFeed(const FeedSource& source, const FeedChoice& choice, Feed& feed, FeedProblem& error,
              std::vector<FeedProblem>& warnings);

// "HH:MM:SS" or "H:MM:SS" (hours of one to three digits) as seconds; false for anything else.
bool parseFeedTime(std::string_view text, int32_t& seconds);
// "YYYYMMDD" as days since 1970-01-01; false for anything else.
bool parseFeedDate(std::string_view text, int32_t& days);
// Reads only the services of the feed (calendar.txt, calendar_dates.txt) and their editions.
bool readFeedEditions(const FeedSource& source, Feed& feed, FeedProblem& error);
