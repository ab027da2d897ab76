#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "cp932/characters.h"
#include "platform/command_line.h"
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

bool asciiCaseEqual(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return *a == *b;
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

// Finds, component by component, the entries that match ignoring ASCII case, each name tried as
// written and converted to UTF-8.
bool matchIgnoringCase(const PicturePath& p, CoreString* found) {
    CoreString base = p.base;
    for (size_t i = 0; i < p.count; ++i) {
        const CoreString raw = p.component(i);
        CoreString utf8 = toUtf8(raw);
        CoreString folder = base.empty() ? CoreString(".") : base;
        CoreString next;
        if (exists(base + raw)) {
            next = raw;
        } else if (exists(base + utf8)) {
            next = utf8;
        } else if (DIR* dir = ::opendir(folder.c_str())) {
            while (struct dirent* entry = ::readdir(dir)) {
                if (asciiCaseEqual(entry->d_name, raw.c_str()) ||
                    asciiCaseEqual(entry->d_name, utf8.c_str())) {
                    next = entry->d_name;
                    break;
                }
            }
            ::closedir(dir);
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

// The file a path that is not there as written stands for: the whole path in UTF-8, or each
// component matched ignoring case; empty when neither is there.
CoreString otherSpelling(const PicturePath& p) {
    CoreString utf8 = joined(p, true);
    if (exists(utf8)) return utf8;
    CoreString matched;
    if (matchIgnoringCase(p, &matched)) return matched;
    return CoreString();
}

}  // namespace

bool resolvePicturePath(const char* routeFile, const char* written, char* out, size_t outSize) {
    if (outSize == 0) return false;
    out[0] = '\0';
    if (written[0] == '\0') return true;
    try {
        PicturePath p;
        if (!splitPicturePath(routeFile, written, p)) return true;  // not found
        CoreString chosen = joined(p, false);
        if (!exists(chosen)) {
            CoreString other = otherSpelling(p);
            if (!other.empty()) chosen = other;
        }
        if (chosen.size() + 1 > outSize) return true;  // no such file can be opened: not found
        std::memcpy(out, chosen.c_str(), chosen.size() + 1);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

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

const bool commandLineIsCp932 = false;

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
