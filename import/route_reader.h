#pragma once

#include "store/route.h"

// Reads the route file at `path` (its full path) into a new route and registers it, reporting
// every missing value, unusable picture and the outcome. True when the route was registered.
bool importRouteFile(const char* path);
