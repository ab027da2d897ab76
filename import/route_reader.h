#pragma once

#include "import/value_readers.h"
#include "store/route.h"

// Reads the route file opened as `file` into a new route, reporting every missing value and
// unusable picture as the import does, and registers nothing. Null after a failure, which has
// shown its notice and released everything the reading built; memory running out, or a sink
// throwing from a row added while the route is half built, is such a failure.
Route* readRoute(RouteFile& file);

// Reads the route file at `path` (its full path) into a new route and registers it, reporting
// every missing value, unusable picture and the outcome. True when the route was registered.
bool importRouteFile(const char* path);
