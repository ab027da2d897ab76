// A database read back into its routes, stations, timetables and guides, every field checked
// against its record: what `stavora dump` describes and `stavora extract` writes route files
// from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdb/database_description.h"

// A text as a record holds it: `length` bytes of code page 932 inside the database's bytes.
struct TextRef {
    const char* data;
    uint8_t length;
};

struct TimetableNode {
    uint32_t record;
    TextRef name;
    uint8_t hourCount;
    // The hours as stored after the hour count: per hour its number, its departure count, then
    // per departure the minute, the note flag and, when flagged, the note's length and bytes.
    const uint8_t* hours;
    size_t hoursBytes;
};

struct GuideNode {
    uint32_t record;
    TextRef name;
    StoredPicture picture;
    TextRef text;
};

struct StationNode {
    uint32_t record;
    TextRef name;
    StoredPicture map;
    std::vector<TimetableNode> timetables;
    std::vector<GuideNode> guides;
};

struct RouteNode {
    uint32_t record;
    TextRef name;
    StoredPicture map;
    std::vector<StationNode> stations;
};

struct DatabaseTree {
    std::vector<RouteNode> routes;
    // What of the file itself the converter would write otherwise (its header, the record list,
    // the order of the records, records that nothing refers to), one line each.
    std::vector<std::string> containerLosses;
};

// Reads the database in `data` (which must outlive `tree`) as describeDatabase checks it:
// false, with one line in `error` naming the record, when it is not a database of this program
// or any record is malformed. Never reads outside `data`.
bool readDatabaseTree(const uint8_t* data, size_t size, DatabaseTree& tree, std::string& error);
