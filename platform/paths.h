// Paths as this operating system forms them. Where a picture named in a route file is looked
// for is fileOpenPicture's (files.h).
#pragma once

#include <cstddef>
#include <string>

#include "cp932/characters.h"
#include "platform/command_line.h"

// Separator between a folder and a name in the paths this platform builds.
extern const char pathSeparator;
// Longest path, terminating zero included, that the program forms.
extern const size_t maxPathBytes;

// Makes `path` absolute against the current folder without resolving links; false when the
// result does not fit `outSize` bytes.
bool absolutePath(const char* path, char* out, size_t outSize);

// `folder`, as given on the command line, with the separator a name inside it follows, unless it
// ends in one; empty for the current folder (an empty `folder`). The second byte of a two-byte
// character may be a backslash, and does not end the folder.
inline std::string folderPrefix(const std::string& folder) {
    if (folder.empty()) return folder;
    bool endsInSeparator = false;
    for (size_t at = 0, step = 0; at < folder.size(); at += step) {
        step = commandLineIsCp932 ? characterLength(folder.data(), at, folder.size()) : 1;
        endsInSeparator = step == 1 && (folder[at] == '/' || folder[at] == pathSeparator);
    }
    return endsInSeparator ? folder : folder + pathSeparator;
}

// `path` split before its last name, separators at its end left out: {"a/b/", "c"} for "a/b/c/",
// {"", "c"} for "c", {"/", ""} for "/". The second byte of a two-byte character may be a
// backslash, and separates nothing.
struct PathSplit {
    std::string folder, name;
};
inline PathSplit splitLastName(const std::string& path) {
    size_t nameStart = 0, nameEnd = 0;
    bool inSeparators = true;
    for (size_t at = 0, step = 0; at < path.size(); at += step) {
        step = commandLineIsCp932 ? characterLength(path.data(), at, path.size()) : 1;
        const bool separator = step == 1 && (path[at] == '/' || path[at] == pathSeparator);
        if (!separator && inSeparators) nameStart = at;
        if (!separator) nameEnd = at + step;
        inSeparators = separator;
    }
    if (nameEnd == 0) return {path, std::string()};
    return {path.substr(0, nameStart), path.substr(nameStart, nameEnd - nameStart)};
}
