#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/profile_index.h"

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

// Splits a Windows or POSIX path into its components; a "\" that is the second byte of a
// two-byte character (as in "表" or "ソ") is part of the name, not a separator.
void splitComponents(const char* path, bool* absolute, CoreString components[], size_t* count,
                     size_t capacity) {
    size_t length = std::strlen(path);
    *absolute = length > 0 && (path[0] == '/' || path[0] == '\\');
    *count = 0;
    CoreString current;
    for (size_t pos = 0; pos < length;) {
        unsigned char c = static_cast<unsigned char>(path[pos]);
        if (isLeadByte(c) && pos + 1 < length) {
            current.append(path + pos, 2);
            pos += 2;
            continue;
        }
        if (c == '/' || c == '\\') {
            if (!current.empty() && *count < capacity) components[(*count)++] = current;
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
        ++pos;
    }
    if (!current.empty() && *count < capacity) components[(*count)++] = current;
}

CoreString folderOf(const char* file) {
    const char* slash = std::strrchr(file, '/');
    if (!slash) return CoreString();
    return CoreString(file, static_cast<size_t>(slash - file) + 1);
}

// Finds, component by component, the entries that match ignoring ASCII case, each name tried as
// written and converted to UTF-8.
bool matchIgnoringCase(CoreString base, const CoreString components[], size_t count,
                       CoreString* found) {
    for (size_t i = 0; i < count; ++i) {
        const CoreString& raw = components[i];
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
        if (i + 1 < count) base += '/';
    }
    *found = base;
    return true;
}

}  // namespace

bool resolvePicturePath(const char* routeFile, const char* written, char* out, size_t outSize) {
    if (outSize == 0) return false;
    out[0] = '\0';
    if (written[0] == '\0') return true;
    try {
        const size_t capacity = 128;
        CoreString components[capacity];
        bool absolute = false;
        size_t count = 0;
        splitComponents(written, &absolute, components, &count, capacity);
        CoreString base = absolute ? CoreString("/") : folderOf(routeFile);

        CoreString asWritten = base;
        for (size_t i = 0; i < count; ++i) asWritten += (i ? "/" : "") + components[i];
        CoreString chosen = asWritten;
        if (!exists(asWritten)) {
            CoreString utf8 = base;
            for (size_t i = 0; i < count; ++i) utf8 += (i ? "/" : "") + toUtf8(components[i]);
            CoreString matched;
            if (exists(utf8)) {
                chosen = utf8;
            } else if (matchIgnoringCase(base, components, count, &matched)) {
                chosen = matched;
            }
        }
        if (chosen.size() + 1 > outSize) return true;  // no such file can be opened: not found
        std::memcpy(out, chosen.c_str(), chosen.size() + 1);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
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
