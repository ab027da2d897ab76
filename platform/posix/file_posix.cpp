#include "platform/posix/file_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/fault_gates.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"

const char pathSeparator = '/';
const size_t maxPathBytes = PATH_MAX;

struct PlatformFile {
    int fd;
    bool written;   // opened for writing: its data reaches the disk before close reports success
    uint64_t size;  // when opened for reading
};

namespace {

// Sets `*outOfMemory` (when given) to whether the open file failed only for want of memory.
PlatformFile* wrap(int fd, bool written, uint64_t size, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    if (fd < 0) return nullptr;
    PlatformFile* file = static_cast<PlatformFile*>(zeroAlloc(sizeof(PlatformFile)));
    if (outOfMemory) *outOfMemory = file == nullptr;
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    file->fd = fd;
    file->written = written;
    file->size = size;
    return file;
}
}  // namespace

PlatformFile* openRegularFile(const char* path, bool* absent, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none comes.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    *absent = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    if (fd < 0) return nullptr;
    struct stat st;
    // Only regular files are route files or pictures: a folder opens here, not on Windows, and
    // a FIFO or a device would be read from as if it were one.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    return wrap(fd, false, static_cast<uint64_t>(st.st_size), outOfMemory);
}

PlatformFile* fileOpenRead(const char* path, bool* outOfMemory) {
    bool absent = false;
    return openRegularFile(path, &absent, outOfMemory);
}

bool fileSize(PlatformFile* file, uint64_t* size) {
    *size = file->size;
    return true;
}

namespace {

// Reads until `count` bytes arrived, the end, or an error, one call of `step(done)` at a time
// (`done` bytes already read; a negative result is an error, zero the end), riding out
// interruptions. `*got` receives how many arrived.
template <class Step>
bool readAll(uint32_t count, uint32_t* got, Step step) {
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = step(total);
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

}  // namespace

bool fileRead(PlatformFile* file, void* buffer, uint32_t count, uint32_t* got) {
    char* bytes = static_cast<char*>(buffer);
    return readAll(count, got,
                   [&](uint32_t done) { return ::read(file->fd, bytes + done, count - done); });
}

bool fileReadAt(PlatformFile* file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got) {
    char* bytes = static_cast<char*>(buffer);
    return readAll(count, got, [&](uint32_t done) -> ssize_t {
        // Past the largest offset the system takes, the file has ended.
        if (offset + done > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 0;
        return ::pread(file->fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    });
}

PlatformFile* fileCreate(const char* path, bool* outOfMemory) {
    return wrap(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), true, 0, outOfMemory);
}

PlatformFile* fileCreateNew(const char* path) {
    return wrap(::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644), false, 0,
                nullptr);
}

bool folderSync(const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // One call for the whole file system instead of one per file; then the folder's names.
    bool ok = ::syncfs(fd) == 0;
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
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

bool fileMayBeReplaced(const char* target) {
    // rename would replace a file nobody may write to; Windows refuses to, and the user who made
    // the database read-only meant it to stay.
    struct stat st;
    return ::stat(target, &st) != 0 || (!S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0);
}

bool fileReplace(const char* source, const char* target) {
    if (replaceMadeToFail()) return false;
    return fileMayBeReplaced(target) && std::rename(source, target) == 0;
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
