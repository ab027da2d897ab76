// `stavora check`: a route file read exactly as the import reads it (the same reader, the same
// reads in the same order, the same pictures opened and checked), nothing registered and no file
// written; every row the import would give, and every mistake it would pass over, becomes a
// finding at its place in the file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/findings.h"

// What the files checked together share: how many of them the import would have registered, and
// the records of those routes as the export would write them (the directory's record apart).
struct CheckRun {
    unsigned routes = 0;
    uint32_t records = 0;
    // Set by another thread when the findings are no longer wanted (the language server's text
    // was edited meanwhile): the check then ends at its next look-up or job, with no findings.
    const std::atomic<bool>* stop = nullptr;
};

// The findings of the route file at `path`, named `shown` in them, in the order of its lines.
FileFindings checkRouteFile(const char* path, const std::string& shown, CheckRun& run);

// One value the import reads, in the order it reads them: the section and key it asks (code page
// 932, as asked), what it reads there (a count as its digits), and the key it finds, as the
// span of its line from its name to its value's end in the profile index's text.
struct ReadValue {
    char kind;  // 's' a text or picture look-up, 'i' a count's
    std::string section, key, value;
    bool found;
    uint32_t start, end;  // 0 and 0 when no key is found
};

// The findings of the route file at `path` as if it held the `size` bytes at `bytes` (a route
// file as an editor holds it): its pictures are found beside `path`, which need not exist. With
// `reading`, also every value the import reads in them (empty when the file is too large or
// memory ran out).
FileFindings checkRouteBytes(const char* path, const unsigned char* bytes, size_t size,
                             const std::string& shown, CheckRun& run,
                             std::vector<ReadValue>* reading = nullptr);
