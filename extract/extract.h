// Turning a database back into the route files and pictures it was converted from: converting
// the route files, in the sorted order of their names, writes the same database byte for byte,
// or every difference is named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a route file (or the database itself) cannot say. `file` is a path in the system's own
// bytes (code page 932 on Windows, UTF-8 elsewhere); `line` counts from 1, 0 for the whole file.
struct ExtractWarning {
    std::string file;
    size_t line;
    std::string text;  // UTF-8
};

struct ExtractResult {
    std::vector<ExtractWarning> warnings;
    std::vector<std::string> routeFiles;  // the route files written, in the routes' order
    std::string error;                    // why nothing was written, one line (UTF-8)
    std::string errorPath;                // the path it concerns, in the system's bytes
};

enum class ExtractOutcome {
    written,            // every file written, and they convert to the same database
    writtenWithLosses,  // written, but the warnings name what they cannot say
    refused,            // not a database of this program, or a malformed one: nothing written
    notWritten,         // a file could not be written: nothing was replaced
};

// Reads and checks the whole database in `data` first; then writes into `folder` (made when
// missing; empty for the current folder) one route file per route, "0001-NAME.tdf", and every
// picture that is not the empty one as a one-bit BMP. Every file is written under a temporary
// name beside its own and renamed over it once every file is on the disk, so that a run cut
// short leaves at each name the old file or the new one; nothing is ever written through a
// symbolic link (a link under a name is replaced), and other files in the folder are left alone.
// A name held by a folder or a read-only file, or a file that cannot be written, stops it before
// anything the folder held has changed; a rename failing half-way keeps the files renamed before
// it (they are complete) and removes the rest. `databasePath` names the database in warnings
// about the file itself.
ExtractOutcome extractDatabase(const uint8_t* data, size_t size, const std::string& databasePath,
                               const std::string& folder, ExtractResult& result);
