#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "cp932/characters.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/posix/file_posix.h"
#include "platform/text.h"

namespace {

bool exists(const CoreString& path) {
    if (path.empty()) return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Whether a UTF-8 name is `utf8` ignoring the case of ASCII letters. Byte by byte is character
// by character here: every byte of a multi-byte UTF-8 character is 0x80 or more.
bool sameUtf8NameIgnoringCase(const char* name, size_t length, const CoreString& utf8) {
    if (length != utf8.size()) return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = static_cast<unsigned char>(name[i]);
        unsigned char y = static_cast<unsigned char>(utf8[i]);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

CoreString toUtf8(const CoreString& cp932) {
    return utf8Text<CoreString>(cp932.data(), cp932.size());
}

// A component of a written path: where it lies in the written text.
struct Component {
    size_t start, length;
};

// Splits a Windows or POSIX path into its components; a "\" that is the second byte of a
// two-byte character (as in "表" or "ソ") is part of the name, not a separator.
// False when the path has more components than `capacity`.
bool splitComponents(const char* path, bool* absolute, Component components[], size_t* count,
                     size_t capacity) {
    size_t length = std::strlen(path);
    *absolute = length > 0 && (path[0] == '/' || path[0] == '\\');
    *count = 0;
    size_t start = 0;
    for (size_t pos = 0;;) {
        const bool end = pos == length;
        const unsigned char c = end ? 0 : static_cast<unsigned char>(path[pos]);
        if (!end && characterLength(path, pos, length) == 2) {
            pos += 2;
            continue;
        }
        if (end || c == '/' || c == '\\') {
            if (pos > start) {
                if (*count == capacity) return false;
                components[(*count)++] = {start, pos - start};
            }
            if (end) return true;
            start = pos + 1;
        }
        ++pos;
    }
}

CoreString folderOf(const char* file) {
    const char* slash = std::strrchr(file, '/');
    if (!slash) return CoreString();
    return CoreString(file, static_cast<size_t>(slash - file) + 1);
}

// A picture path split into the folder it starts from and its components.
struct PicturePath {
    static constexpr size_t capacity = 128;
    const char* written;
    CoreString base;
    Component components[capacity];
    size_t count = 0;

    CoreString component(size_t i) const {
        return CoreString(written + components[i].start, components[i].length);
    }
};

// Closes a folder listing however its reading ends.
struct FolderListing {
    DIR* dir;
    explicit FolderListing(const char* folder) : dir(::opendir(folder)) {}
    ~FolderListing() {
        if (dir) ::closedir(dir);
    }
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
};

// The name in `folder` that a component names ignoring ASCII case: written in code page 932
// (`raw`, compared by its characters) or the same converted to UTF-8 (`utf8`). When several
// match alike (Map.bmp and MAP.bmp), the smallest in byte order is taken, so that the order of
// the folder's listing never decides which picture is read. Empty when none matches.
CoreString matchingName(const CoreString& folder, const CoreString& raw, const CoreString& utf8) {
    CoreString chosen;
    FolderListing listing(folder.c_str());
    if (!listing.dir) return chosen;
    while (struct dirent* entry = ::readdir(listing.dir)) {
        const char* name = entry->d_name;
        const size_t length = std::strlen(name);
        if (!sameNameIgnoringCase(name, length, raw.data(), raw.size()) &&
            !sameUtf8NameIgnoringCase(name, length, utf8)) {
            continue;
        }
        if (chosen.empty() || std::strcmp(name, chosen.c_str()) < 0) chosen = name;
    }
    return chosen;
}

// Finds the path component by component: each component as written, else converted to UTF-8,
// else the name that matches it ignoring ASCII case (see matchingName).
bool matchIgnoringCase(const PicturePath& p, CoreString* found) {
    CoreString base = p.base;
    for (size_t i = 0; i < p.count; ++i) {
        const CoreString raw = p.component(i);
        CoreString utf8 = toUtf8(raw);
        CoreString next;
        if (exists(base + raw)) {
            next = raw;
        } else if (exists(base + utf8)) {
            next = utf8;
        } else {
            next = matchingName(base.empty() ? CoreString(".") : base, raw, utf8);
        }
        if (next.empty()) return false;
        base += next;
        if (i + 1 < p.count) base += '/';
    }
    *found = base;
    return true;
}

// False when `written` has more components than are followed.
bool splitPicturePath(const char* routeFile, const char* written, PicturePath& p) {
    bool absolute = false;
    p.written = written;
    if (!splitComponents(written, &absolute, p.components, &p.count, PicturePath::capacity)) {
        return false;
    }
    p.base = absolute ? CoreString("/") : folderOf(routeFile);
    return true;
}

CoreString joined(const PicturePath& p, bool utf8) {
    CoreString path = p.base;
    for (size_t i = 0; i < p.count; ++i) {
        if (i) path += '/';
        if (utf8) {
            path += toUtf8(p.component(i));
        } else {
            path.append(p.written + p.components[i].start, p.components[i].length);
        }
    }
    return path;
}

}  // namespace

// The path as written is tried first, by opening it: only a picture that is not there costs
// the look-ups for other spellings.
PlatformFile* fileOpenPicture(const char* routeFile, const char* written, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    if (written[0] == '\0') return nullptr;
    try {
        PicturePath p;
        if (!splitPicturePath(routeFile, written, p)) return nullptr;
        CoreString path = joined(p, false);
        if (path.size() + 1 > maxPathBytes) return nullptr;
        bool absent = false;
        PlatformFile* file = openRegularFile(path.c_str(), &absent, outOfMemory);
        if (file || !absent) return file;
        CoreString utf8 = joined(p, true);
        if (utf8 != path && utf8.size() + 1 <= maxPathBytes) {
            file = openRegularFile(utf8.c_str(), &absent, outOfMemory);
            if (file || !absent) return file;
        }
        CoreString matched;
        if (!matchIgnoringCase(p, &matched)) return nullptr;
        if (matched == path || matched == utf8 || matched.size() + 1 > maxPathBytes) return nullptr;
        return openRegularFile(matched.c_str(), &absent, outOfMemory);
    } catch (const std::bad_alloc&) {
        if (outOfMemory) *outOfMemory = true;
        return nullptr;
    }
}

bool absolutePath(const char* path, char* out, size_t outSize) {
    size_t length = std::strlen(path);
    if (path[0] == '/') {
        if (length + 1 > outSize) return false;
        std::memcpy(out, path, length + 1);
        return true;
    }
    // $PWD names the folder as the user reached it, links unresolved; getcwd is the fallback.
    char cwd[PATH_MAX];
    const char* pwd = std::getenv("PWD");
    struct stat a, b;
    if (!pwd || pwd[0] != '/' || ::stat(pwd, &a) != 0 || ::stat(".", &b) != 0 ||
        a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
        if (!::getcwd(cwd, sizeof cwd)) return false;
        pwd = cwd;
    }
    size_t base = std::strlen(pwd);
    bool slash = base > 0 && pwd[base - 1] == '/';
    if (base + (slash ? 0 : 1) + length + 1 > outSize) return false;
    std::memcpy(out, pwd, base);
    if (!slash) out[base++] = '/';
    std::memcpy(out + base, path, length + 1);
    return true;
}
