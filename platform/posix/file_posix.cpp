#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/file_switches.h"
#include "platform/platform.h"

const char pathSeparator = '/';
const size_t maxPathBytes = PATH_MAX;

struct PlatformFile {
    int fd;
    bool written;  // opened for writing: its data reaches the disk before close reports success
};

namespace {

PlatformFile* wrap(int fd, bool written) {
    noteOpenOutOfMemory(false);
    if (fd < 0) return nullptr;
    PlatformFile* file = static_cast<PlatformFile*>(zeroAlloc(sizeof(PlatformFile)));
    noteOpenOutOfMemory(file == nullptr);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    file->fd = fd;
    file->written = written;
    return file;
}
}  // namespace

PlatformFile* fileOpenRead(const char* path) {
    noteOpenOutOfMemory(false);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        // Only regular files are route files or pictures; a folder "opens" on POSIX, not on
        // Windows.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return wrap(fd, false);
}

bool fileSize(PlatformFile* file, uint32_t* size) {
    struct stat st;
    if (::fstat(file->fd, &st) != 0 || st.st_size < 0 || st.st_size > 0xFFFFFFFELL) return false;
    *size = static_cast<uint32_t>(st.st_size);
    return true;
}

bool fileRead(PlatformFile* file, void* buffer, uint32_t count, uint32_t* got) {
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *got = total;
            return false;
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    *got = total;
    return true;
}

PlatformFile* fileCreate(const char* path) {
    return wrap(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), true);
}

bool fileWrite(PlatformFile* file, const void* data, uint32_t count) {
    if (writeMadeToFail()) return false;
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = ::write(file->fd, static_cast<const char*>(data) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        total += static_cast<uint32_t>(n);
    }
    return true;
}

bool fileClose(PlatformFile* file) {
    if (!file) return true;
    bool ok = !file->written || ::fsync(file->fd) == 0;
    ok = ::close(file->fd) == 0 && ok;
    zeroFree(file);
    return ok;
}

bool fileReplace(const char* source, const char* target) {
    if (replaceMadeToFail()) return false;
    return std::rename(source, target) == 0;
}

bool fileRemove(const char* path) {
    return ::unlink(path) == 0;
}

bool folderCreate(const char* path) {
    // Each folder on the way is tried; one that exists or cannot be made shows in the last check.
    const std::string full = path;
    for (size_t at = full.find('/', 1); at != std::string::npos; at = full.find('/', at + 1)) {
        ::mkdir(full.substr(0, at).c_str(), 0777);
    }
    ::mkdir(path, 0777);
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
