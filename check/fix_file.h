// `stavora check --fix` on one file: the fixes of check/fixes.h written into it, and what plain
// `check` says of the fixes it would not write.
#pragma once

#include <cstddef>
#include <string>

#include "check/findings.h"

// Which fixes `--fix` writes: the certain ones (check/fix_safety.h), or with --unsafe also the
// suggestions.
enum class FixReach { certain, suggestions };

// `stavora check --fix` on one file: checks it, writes the fixes of its findings within `reach`
// into it (as it is: in code page 932, or in its Unicode form after its byte-order mark, with its
// own line ends, replaced safely), and returns how many fixes were written; `problem` says why
// none could be (UTF-8), else is empty.
size_t fixRouteFile(const char* path, const std::string& shown, std::string& problem,
                    FixReach reach = FixReach::certain);

// Gives each finding of `file` (the route file at `path`, as checked) that has a fix which
// `--fix` would not write and `--fix --unsafe` would its Finding::suggestion.
void noteSuggestions(const char* path, FileFindings& file);
