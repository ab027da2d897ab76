#include "platform/win32/path_win32.h"

#include <windows.h>

#include <cstring>

#include "cp932/characters.h"
#include "platform/paths.h"

namespace {

// Offset just past the last folder separator of `path`, or 0 when it has none. A "\" that is
// the second byte of a two-byte character (as in "表" or "ソ") belongs to the name.
size_t folderLength(const char* path) {
    size_t length = std::strlen(path);
    size_t folder = 0;
    for (size_t pos = 0; pos < length;) {
        const size_t step = characterLength(path, pos, length);
        if (step == 1 && (path[pos] == '\\' || path[pos] == '/')) folder = pos + 1;
        pos += step;
    }
    return folder;
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A path that does not depend on the folder it is read from: rooted ("\pictures", "/pictures",
// "\\server\share") or with a drive ("C:\pictures", "C:map.bmp").
bool isAnchored(const char* path) {
    return path[0] == '\\' || path[0] == '/' || (isDriveLetter(path[0]) && path[1] == ':');
}

}  // namespace

bool resolvePicturePath(const char* routeFile, const char* written, char* out, size_t outSize) {
    if (outSize == 0) return false;
    out[0] = '\0';
    if (written[0] == '\0') return true;
    size_t folder = isAnchored(written) ? 0 : folderLength(routeFile);
    size_t length = std::strlen(written);
    if (folder + length + 1 > outSize) return true;  // no such file can be opened: not found
    std::memcpy(out, routeFile, folder);
    std::memcpy(out + folder, written, length + 1);
    return true;
}

bool absolutePath(const char* path, char* out, size_t outSize) {
    if (outSize == 0 || outSize > 0xFFFFFFFFu) return false;
    DWORD length = GetFullPathNameA(path, static_cast<DWORD>(outSize), out, nullptr);
    return length != 0 && length < outSize;
}
