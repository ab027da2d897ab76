// `stavora gtfs`: a transit feed into one route file per route, with its pictures, written the
// way extract writes (safe names, never through a link, nothing half-written).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "gtfs/feed.h"

struct FeedResult {
    std::vector<FeedProblem> warnings;    // what the route files lose of the feed
    std::vector<FeedProblem> notes;       // which edition of the timetables is written
    FeedProblem error;                    // why nothing was written: a malformed feed
    std::string writeError, writePath;    // why nothing was written: a file that cannot be
    std::vector<std::string> routeFiles;  // the route files written, in the system's bytes
    // The files of an earlier run in the folder that this run did not write, left as they were.
    std::vector<FeedProblem> earlier;
};

enum class FeedOutcome {
    written,            // every departure of the feed is in the route files
    writtenWithLosses,  // written, and the warnings name what was lost
    malformed,          // the feed cannot be read: nothing written
    notWritten,         // a file could not be written: nothing was replaced
    cancelled,          // stopped by the caller between two routes: nothing written
};

// Told how many routes are made into their files out of how many: once with none as soon as
// the feed is read, then after each route, from the threads that form them. Answering false
// stops the run before anything is written.
using RouteProgress = std::function<bool(size_t done, size_t count)>;

// Reads the feed at `feedPath` (a zip or a folder), forms its routes as `choice` asks, and
// writes them into `folder` (made when missing; empty for the current folder). Route files and
// pictures already there under the names these commands give ("NNNN-....tdf", ".bmp") that the
// run did not write are named in `result.earlier`, never removed.
FeedOutcome convertFeed(const std::string& feedPath, const FeedChoice& choice,
                        const std::string& folder, FeedResult& result,
                        const RouteProgress& progress = {});

// The editions of the feed at `feedPath`, in order, and the one a run without --date writes on
// `today` (days since 1970-01-01). False, with `error` set, when the feed cannot be read.
bool feedEditions(const std::string& feedPath, int32_t today, std::vector<FeedEdition>& editions,
                  uint32_t& written, FeedProblem& error);
