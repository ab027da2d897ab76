// The documents' names: `file:` URIs, as clients name the files they edit, and the local paths
// they stand for.
#pragma once

#include <string>

#include "check/formats.h"

// The local path `uri` names, percent-decoded (UTF-8), in `style`: "file:///C:/a/b" is "C:\a\b"
// on Windows, "file://server/share/a" is "\\server\share\a"; "file:///a/b" is "/a/b" on POSIX,
// where only an empty or "localhost" host names a local file. False for any other URI.
bool uriPath(const std::string& uri, std::string& path, PathStyle style = systemPathStyle);

// The `file:` URI of the absolute path `path` (UTF-8).
std::string fileUri(const std::string& path, PathStyle style = systemPathStyle);
