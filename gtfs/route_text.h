// A formed route as the text of its route file, written by the route file writer
// (routefile/writer.h) that extract writes with.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gtfs/feed.h"
#include "gtfs/routes.h"

// The route file of `route`, whose name without ".tdf" is `stem` (code page 932, CR LF): [路線]
// with 路線名, 路線図 and 駅数 and 駅NNNN; each station's section with 駅図, 時刻表数 and
// 時刻表NNNN, each followed by its timetables' sections, one hour line a key. An hour line longer
// than the import reads is written as short as it can be, and past that loses its last notes,
// told in `warnings`. The pictures are named after `stem` (routefile/writer.h).
std::string routeFileText(const LineRoute& route, const std::string& stem, const std::string& file,
                          std::vector<FeedProblem>& warnings);
