// Where a feed's tables are read from: a folder of its .txt files, or a zip holding them in its
// root or in one folder. Each table is streamed, a chunk at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FeedZip;  // the open zip of a zipped feed (gtfs/feed_zip.cpp)

struct FeedSource {
    std::string path;  // as given, in the system's bytes
    bool zipped = false;
    std::shared_ptr<FeedZip> zip;
};

// The most of one table read: far above a real feed's stop_times.txt, and a bound on what a zip
// that inflates without end (a zip bomb) makes the reader take in.
constexpr uint64_t feedTableLimit = uint64_t{4} << 30;

// Opens the feed at `path`: a folder, or a file read as a zip. False, with `error` (UTF-8, one
// line, the words after the path), when it is neither, or a zip that cannot be read.
bool feedOpen(const std::string& path, FeedSource& source, std::string& error);

// Whether the feed has the table `name` ("stops.txt").
bool feedHas(const FeedSource& source, const char* name);

// Streams the table `name` to `sink` in chunks; stops when sink returns false. False, with
// `error`, when the table cannot be read to its end (a folder's file unreadable, a zip entry
// truncated, corrupt, unsafely named or past feedTableLimit).
bool feedRead(const FeedSource& source, const char* name,
              const std::function<bool(const char* data, size_t size)>& sink, std::string& error);

// The path naming the table in messages: the feed's path, "/" and the table's name.
std::string feedTablePath(const FeedSource& source, const char* name);
