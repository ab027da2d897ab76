// One route of a database as the route file that imports to it again, laid out as a person
// writes one: the route's section, then each station's section followed by its timetables'.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "extract/faithful_text.h"
#include "pdb/database_description.h"
#include "pdb/database_tree.h"

// What the route file cannot say, at the line (from 1) where it shows.
struct RouteFileLoss {
    size_t line;
    std::string text;  // UTF-8
};

// A picture the route file names, by its file name beside the route file.
struct NamedPicture {
    std::string fileName;
    StoredPicture picture;
};

struct RouteFileText {
    std::string text;  // code page 932, CRLF line ends
    std::vector<RouteFileLoss> losses;
    std::vector<NamedPicture> pictures;
};

// Forms the route file of `route`, whose name without ".tdf" is `stem` (routeFileStem): its
// pictures are named after it as routefile/writer.h names them ("STEM-route.bmp",
// "STEM-SSS-station.bmp", "STEM-SSS-GGG-guide.bmp"), so no two pictures of a database share a
// name. Every loss is named; the text is the closest file there is. Throws std::bad_alloc when
// memory runs out.
void formRouteFile(const RouteNode& route, const std::string& stem, FaithfulText& memo,
                   RouteFileText& out);
