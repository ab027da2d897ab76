// The route files and pictures an earlier run left in the folder a conversion writes to: named
// in notes, never removed, so that the author sees which files no longer follow the feed.
#pragma once

#include <string>
#include <vector>

#include "extract/file_set.h"
#include "gtfs/feed.h"

// The names of `outputs` (paths that start with `prefix`, the folder's) in their folder, as the
// folder's file system compares them, sorted: what earlierFiles leaves out.
std::vector<std::string> writtenNames(const std::string& prefix,
                                      const std::vector<OutputFile>& outputs);

// A note for each route file in `folder` that an earlier run wrote and this one did not (not
// among `written`), counting the pictures named after it, and one for the other such pictures.
std::vector<FeedProblem> earlierFiles(const std::string& folder, const std::string& prefix,
                                      const std::vector<std::string>& written);
