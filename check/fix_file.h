// `stavora check --fix` on one file: the fixes of check/fixes.h written into it.
#pragma once

#include <cstddef>
#include <string>

// `stavora check --fix` on one file: checks it, writes the fixes of its findings into it (as it
// is, in code page 932 with its own line ends, replaced safely), and returns how many fixes were
// written; `problem` says why none could be (UTF-8), else is empty.
size_t fixRouteFile(const char* path, const std::string& shown, std::string& problem);
