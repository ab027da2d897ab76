// The pictures of a route file: the route map, and each station's map with that station marked.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gtfs/routes.h"

struct RoutePicture {
    std::string fileName;  // beside the route file, as routefile/writer.h names it (code page 932)
    std::string bytes;     // a one-bit BMP
};

// The route's pictures, named after its route file's name without ".tdf", `stem`: its map and
// each station's, the same drawing with that station marked.
std::vector<RoutePicture> routePictures(const LineRoute& route, const std::string& stem);
