// Paths as this operating system forms them, and where a picture named in a route file is looked
// for.
#pragma once

#include <cstddef>

// Separator between a folder and a name in the paths this platform builds.
extern const char pathSeparator;
// Longest path, terminating zero included, that the program forms.
extern const size_t maxPathBytes;

// Where a picture named in a route file is looked for. `written` is the path as the route file
// gives it, `routeFile` the route file's own path. A relative path is taken relative to the route
// file's folder; on POSIX, Windows separators and code page 932 names are mapped to the file that
// exists. Writes a zero-terminated path into `out`: empty when `written` is empty, the path does
// not fit, or it has more folder levels than the resolver follows (a picture never found rather
// than another file found by a path cut short). False only when memory runs out.
bool resolvePicturePath(const char* routeFile, const char* written, char* out, size_t outSize);

// Makes `path` absolute against the current folder without resolving links; false when the
// result does not fit `outSize` bytes.
bool absolutePath(const char* path, char* out, size_t outSize);
