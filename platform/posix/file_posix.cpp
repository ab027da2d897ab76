#include "platform/posix/file_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "platform/fault_gates.h"
#include "platform/file_sides.h"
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

// Keeps errno as what fileLastError answers; `result` passes through.
template <class T>
T failed(T result) {
    setFileLastError(static_cast<unsigned long>(errno));
    return result;
}

// Sets `*outOfMemory` (when given) to whether the open file failed only for want of memory.
PlatformFile* wrap(int fd, bool written, uint64_t size, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    if (fd < 0) return failed(nullptr);
    PlatformFile* file = static_cast<PlatformFile*>(zeroAlloc(sizeof(PlatformFile)));
    if (outOfMemory) *outOfMemory = file == nullptr;
    if (!file) {
        ::close(fd);
        setFileLastError(ENOMEM);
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

PlatformFile* openWhole(const char* path, WholeFileSource source, bool* stream,
                        ReadProblem& problem) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none comes; once open,
    // reading waits for what a writer sends, and ends at once when there is none.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem.failure = ReadFailure::cannotOpen;
        problem.error = static_cast<unsigned long>(errno);
        return nullptr;
    }
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    const int flags = ::fcntl(fd, F_GETFL);
    const bool streamKind =
        known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
    *stream = streamKind;
    ReadFailure refused = ReadFailure::none;
    if (!known || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        refused = ReadFailure::cannotOpen;
        problem.error = static_cast<unsigned long>(errno);
    } else if (S_ISDIR(st.st_mode)) {
        refused = ReadFailure::folder;
    } else if (!S_ISREG(st.st_mode) && (!streamKind || source == WholeFileSource::fileOnly)) {
        refused = ReadFailure::device;
    }
    PlatformFile* file = nullptr;
    if (refused == ReadFailure::none) {
        file = wrap(fd, false, streamKind ? 0 : static_cast<uint64_t>(st.st_size), nullptr);
        if (!file) refused = ReadFailure::outOfMemory;
    } else {
        ::close(fd);
    }
    problem.failure = refused;
    return file;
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
            return failed(false);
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

namespace {

const char leftoverStart[] = ".stavora-";
const char leftoverEnd[] = ".tmp";

// Where `path`'s last name starts.
size_t nameStart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

// The process id a leftover's name carries, or 0 when the name is not of the pattern.
pid_t leftoverProcess(const char* name) {
    const size_t length = std::strlen(name), start = sizeof leftoverStart - 1;
    const size_t end = sizeof leftoverEnd - 1;
    if (length <= start + end || std::strncmp(name, leftoverStart, start) != 0 ||
        std::strcmp(name + length - end, leftoverEnd) != 0) {
        return 0;
    }
    unsigned long pid = 0;
    size_t at = start;
    for (; at < length && name[at] >= '0' && name[at] <= '9' && pid < 0x7FFFFFFF; ++at) {
        pid = pid * 10 + static_cast<unsigned long>(name[at] - '0');
    }
    if (at == start || name[at] != '-') return 0;
    for (++at; at < length - end; ++at) {
        if (!std::isxdigit(static_cast<unsigned char>(name[at]))) return 0;
    }
    return static_cast<pid_t>(pid);
}

}  // namespace

uint64_t systemRandom() {
    uint64_t random = 0;
    for (size_t got = 0; got < sizeof random;) {
        const ssize_t n =
            ::getrandom(reinterpret_cast<char*>(&random) + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // Without the system's source (never seen on Linux), time and place still differ.
        if (n <= 0)
            return random ^ static_cast<uint64_t>(::getpid()) << 32 ^
                   static_cast<uint64_t>(::time(nullptr));
        got += static_cast<size_t>(n);
    }
    return random;
}

bool temporaryPath(const char* target, uint64_t random, char* out, size_t outSize) {
    const size_t folder = nameStart(target);
    const int n =
        std::snprintf(out, outSize, "%.*s%s%ld-%016" PRIx64 "%s", static_cast<int>(folder), target,
                      leftoverStart, static_cast<long>(::getpid()), random, leftoverEnd);
    return n > 0 && static_cast<size_t>(n) < outSize;
}

const unsigned long nameTooLongError = ENAMETOOLONG, nameTakenError = EEXIST,
                    readOnlyError = EACCES;

PlatformFile* fileCreateTemporary(const char* target, char* temporary, size_t temporarySize,
                                  bool syncOnClose, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    int fd = -1;
    const bool made =
        makeUnderTemporaryName(target, temporary, temporarySize, [&](const char* path) {
            fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) return TemporaryMade::made;
            return errno == EEXIST ? TemporaryMade::taken : failed(TemporaryMade::failed);
        });
    return made ? wrap(fd, syncOnClose, 0, outOfMemory) : nullptr;
}

PlatformFile* fileCreateNew(const char* path) {
    return wrap(::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644), false, 0,
                nullptr);
}

bool pathFree(const char* path) {
    struct stat st;
    return ::lstat(path, &st) != 0 && errno == ENOENT;
}

bool folderCreateTemporary(const char* target, char* temporary, size_t temporarySize) {
    // mkdir never follows a link under the name.
    return makeUnderTemporaryName(target, temporary, temporarySize, [](const char* path) {
        if (::mkdir(path, 0777) == 0) return TemporaryMade::made;
        return errno == EEXIST ? TemporaryMade::taken : failed(TemporaryMade::failed);
    });
}

bool folderRename(const char* source, const char* target) {
    if (replaceMadeToFail()) {
        setFileLastError(0);
        return false;
    }
    // rename would replace an empty folder under the name; nothing may be replaced here.
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return failed(false);
    // A file system without the flag: asked first, then renamed.
    if (!pathFree(target)) {
        setFileLastError(EEXIST);
        return false;
    }
    return ::rename(source, target) == 0 || failed(false);
}

bool folderRemoveWritten(const char* folder) {
    const std::string prefix = std::string(folder) + "/";
    DIR* dir = ::opendir(folder);
    if (!dir) return failed(false);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.push_back(prefix + entry->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& path : names) {
        // A link goes itself, never what it points to; a folder inside keeps the folder.
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
    return ::rmdir(folder) == 0 || failed(false);
}

std::vector<std::string> folderFileNames(const char* folder) {
    const std::string prefix = folder[0] == '\0' ? std::string() : std::string(folder) + "/";
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder[0] == '\0' ? "." : folder);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st;
        if (::lstat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            names.push_back(entry->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

void folderRemoveLeftovers(const char* folder) {
    const std::string prefix = folder[0] == '\0' ? std::string() : std::string(folder) + "/";
    DIR* dir = ::opendir(folder[0] == '\0' ? "." : folder);
    if (!dir) return;
    std::vector<std::string> dead;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = leftoverProcess(entry->d_name);
        // A process that runs, or that is not ours to signal, may still be writing it.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        dead.push_back(prefix + entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& path : dead) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) ::unlink(path.c_str());
        // The folder a killed extraction into a new folder was writing.
        if (S_ISDIR(st.st_mode)) folderRemoveWritten(path.c_str());
    }
}

bool folderSync(const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed(false);
    // One call for the whole file system instead of one per file; then the folder's names.
    bool ok = ::syncfs(fd) == 0;
    ok = ::fsync(fd) == 0 && ok;
    if (!ok) setFileLastError(static_cast<unsigned long>(errno));
    return ::close(fd) == 0 && ok;
}

bool fileWrite(PlatformFile* file, const void* data, uint32_t count) {
    if (writeMadeToFail()) {
        setFileLastError(0);
        return false;
    }
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = ::write(file->fd, static_cast<const char*>(data) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(false);
        if (n == 0) {
            setFileLastError(ENOSPC);
            return false;
        }
        total += static_cast<uint32_t>(n);
    }
    return true;
}

bool fileClose(PlatformFile* file) {
    if (!file) return true;
    bool ok = !file->written || ::fsync(file->fd) == 0;
    if (!ok) setFileLastError(static_cast<unsigned long>(errno));
    if (::close(file->fd) != 0 && ok) ok = failed(false);
    zeroFree(file);
    return ok;
}

bool fileMayBeReplaced(const char* target) {
    // rename would replace a file nobody may write to; Windows refuses to, and the user who made
    // the database read-only meant it to stay. A link is looked at itself (lstat): rename
    // replaces the link, never what it points to.
    struct stat st;
    return ::lstat(target, &st) != 0 || S_ISLNK(st.st_mode) ||
           (!S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0);
}

bool fileReplace(const char* source, const char* target) {
    if (replaceMadeToFail()) {
        setFileLastError(0);
        return false;
    }
    if (!fileMayBeReplaced(target)) {
        setFileLastError(0);
        return false;
    }
    return std::rename(source, target) == 0 || failed(false);
}

struct UserFile {
    char path[PATH_MAX];  // the file itself, every link resolved
    struct stat found;
};

UserFile* userFileOpen(const char* path, UserFileFacts& facts) {
    UserFile* user = static_cast<UserFile*>(zeroAlloc(sizeof(UserFile)));
    if (!user) {
        setFileLastError(ENOMEM);
        return nullptr;
    }
    // Never through a link: one planted since the path was resolved is refused.
    const int fd = ::realpath(path, user->path)
                       ? ::open(user->path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                       : -1;
    const bool known = fd >= 0 && ::fstat(fd, &user->found) == 0;
    if (!known) setFileLastError(static_cast<unsigned long>(errno));
    if (fd >= 0) ::close(fd);
    if (!known) {
        zeroFree(user);
        return nullptr;
    }
    const struct stat& st = user->found;
    facts = {S_ISREG(st.st_mode), static_cast<unsigned long>(st.st_nlink),
             (st.st_mode & 0222) == 0};
    return user;
}

const char* userFilePath(const UserFile* user) {
    return user->path;
}

bool userFileLend(const UserFile* user, PlatformFile* file, SaveProblem& problem) {
    const struct stat& st = user->found;
    struct stat made;
    if (::fstat(file->fd, &made) != 0) {
        problem = {SaveFailure::cannotWrite, static_cast<unsigned long>(errno)};
        return false;
    }
    // Only the superuser may give a file away: anyone else's new file already has the owner
    // when it is the same user (and the group when it is one of the user's), or cannot have it.
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(file->fd, st.st_uid, st.st_gid) != 0) {
        problem = {SaveFailure::ownerNotKept, static_cast<unsigned long>(errno)};
        return false;
    }
    if (::fchmod(file->fd, st.st_mode & 07777) != 0) {
        problem = {SaveFailure::cannotWrite, static_cast<unsigned long>(errno)};
        return false;
    }
    return true;
}

bool userFileStillThere(const UserFile* user) {
    struct stat now;
    return ::lstat(user->path, &now) == 0 && S_ISREG(now.st_mode) &&
           now.st_dev == user->found.st_dev && now.st_ino == user->found.st_ino &&
           now.st_nlink == 1;
}

bool userFileReplace(const UserFile* user, const char* temporary) {
    if (replaceMadeToFail()) {
        setFileLastError(0);
        return false;
    }
    // rename replaces the name itself, never through a link that might have come under it.
    return std::rename(temporary, user->path) == 0 || failed(false);
}

void userFileClose(UserFile* user) {
    zeroFree(user);
}

bool fileRemove(const char* path) {
    return ::unlink(path) == 0 || failed(false);
}

bool folderCreate(const char* path) {
    // A path too long is refused before any folder on the way is made.
    if (std::strlen(path) + 1 > maxPathBytes) {
        setFileLastError(ENAMETOOLONG);
        return false;
    }
    // Each folder on the way is tried; one that exists or cannot be made shows in the last check.
    const std::string full = path;
    std::vector<std::string> made;
    unsigned long error = 0;
    const auto make = [&](const std::string& folder) {
        if (::mkdir(folder.c_str(), 0777) == 0) {
            made.push_back(folder);
        } else if (errno != EEXIST) {
            error = static_cast<unsigned long>(errno);
        }
    };
    for (size_t at = full.find('/', 1); at != std::string::npos; at = full.find('/', at + 1)) {
        make(full.substr(0, at));
    }
    make(full);
    struct stat st;
    if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
    setFileLastError(error ? error : ENOTDIR);
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) ::rmdir(folder->c_str());
    return false;
}

std::string systemReason(unsigned long code) {
    if (code == 0) return std::string();
    // strerror's words are in the C locale's language: English, as the rest of the messages.
    char buffer[256];
    return strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}
