// What of an imported route is hollow: a route file that imports without a failure yet gives the
// handheld nothing to show, as a misspelt 駅数 does.
#pragma once

#include <string>
#include <vector>

struct Route;

// One plain sentence (UTF-8, names as the route file has them, not yet escaped) for each of: the
// route has no station; a station has no timetable (named by its name, or by its number when the
// name is empty); every text of the route, its stations, timetables and guides is empty. Empty
// for a route with something in each.
std::vector<std::string> hollowRouteWarnings(const Route& route);
