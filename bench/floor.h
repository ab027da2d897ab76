// The floor a conversion is measured against: the least any program must do to turn route
// files into a database of the same size. It reads every route file and every picture it
// names, splits the route file into sections, keys and values in one pass, parses every hour
// line into departures, and writes as many bytes as the database has, synced, then renamed
// into place. It checks nothing and keeps nothing, so no real converter can be faster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FloorResult {
    bool ok;
    uint64_t routeBytes, pictureBytes;
    uint32_t pictures, sections, values, departures;
    uint64_t checksum;  // of everything parsed, so that nothing is optimised away
};

// Converts `routeFiles` into `databaseBytes` bytes at `folder`/StavoraDB.PDB.
FloorResult floorConvert(const std::vector<std::string>& routeFiles, const std::string& folder,
                         uint64_t databaseBytes);
