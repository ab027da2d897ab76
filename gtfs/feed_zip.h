// A zipped feed: its tables are the entries named so in the zip's root or in one folder of it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "gtfs/feed_source.h"

// Opens source.path as a zip and finds its tables. False, with `error`, when it is no zip, is
// truncated, or holds an entry whose name is not safe as a path (`../x`), which is refused.
bool feedZipOpen(FeedSource& source, std::string& error);
bool feedZipHas(const FeedSource& source, const char* name);
bool feedZipRead(const FeedSource& source, const char* name,
                 const std::function<bool(const char* data, size_t size)>& sink,
                 std::string& error);
