// Where a picture named in a route file is looked for on Windows, which finds the file whatever
// the case of its name.
#pragma once

#include <cstddef>

// The path of the picture a route file names. `written` is the path as the route file gives it,
// `routeFile` the route file's own path; a relative path is taken relative to the route file's
// folder. Writes a zero-terminated path into `out`: empty when `written` is empty or the path
// does not fit (a picture never found rather than another file found by a path cut short).
// False only when `outSize` is 0.
bool resolvePicturePath(const char* routeFile, const char* written, char* out, size_t outSize);
