// `stavora gtfs [--route ID|NAME]... [--date YYYYMMDD] [--list-editions] [--out DIR] FEED`: a
// transit feed into route files.
#pragma once

#include <string>
#include <vector>

#include "gtfs/feed.h"
#include "gtfs/feed_plan.h"  // feedToday

// Converts the feed `feed` into `folder` (empty: the current folder); returns the exit status:
// 0 when nothing of the feed was lost, 1 when a warning named a loss or a file could not be
// written, 2 when the feed is malformed (nothing is written then).
int gtfsCommand(const std::string& feed, const FeedChoice& choice, const std::string& folder);

// `--list-editions`: the feed's editions printed one a line, the one written without --date on
// `today` marked; returns the exit status (2 when the feed cannot be read).
int gtfsEditionsCommand(const std::string& feed, int32_t today);
