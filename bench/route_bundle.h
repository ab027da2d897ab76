// Generated route bundles for the benchmarks: a route file in code page 932 with CRLF line ends
// and the one-bit BMP pictures it names, written as real files into a folder. The same shape and
// seed always give the same bytes, on every platform.
#pragma once

#include <cstdint>
#include <string>

struct BundleShape {
    int stations;              // 1 to 255
    int timetablesPerStation;  // each with every hour 1 to 24
    int departuresPerHour;     // about this many; a few hours get one more or one less
    int guidesPerStation;      // each with its own picture
    int pictureSide;           // width and height of every picture, in pixels
};

// A line as the program usually meets it: 30 stations, weekday and holiday timetables in both
// directions, about ten departures an hour, three area guides with 160 x 160 pictures.
BundleShape typicalShape();
// The same density with another number of stations.
BundleShape shapeWithStations(int stations);

struct RouteBundle {
    std::string routeFile;    // path of the route file
    uint64_t routeFileBytes;  // its size
    uint64_t pictureBytes;    // the pictures' sizes together
    uint32_t pictureCount;
    // What a correct import of the file gives, for checking that the import read it all.
    uint32_t stations, timetables, guides, hourSlots, entries;
};

// Writes into `folder` (which must exist) the route file "<stem>.tdf" and its pictures, named
// "<stem>-....bmp" beside it; `separator` joins folder and file names. With `writeFiles` false
// nothing is written and only `bundle` is filled, for a bundle written earlier with the same
// arguments. False when a file cannot be written.
bool writeRouteBundle(const std::string& folder, char separator, const std::string& stem,
                      const BundleShape& shape, uint32_t seed, bool writeFiles,
                      RouteBundle* bundle);

// Makes one folder; true when it exists afterwards.
bool makeFolder(const std::string& path);
