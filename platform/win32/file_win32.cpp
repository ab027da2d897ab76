#define _CRT_RAND_S
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cp932/characters.h"
#include "platform/fault_gates.h"
#include "platform/file_sides.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/win32/path_win32.h"

const char pathSeparator = '\\';
const size_t maxPathBytes = MAX_PATH;

struct PlatformFile {
    HANDLE handle;
    bool written;   // opened for writing: its data reaches the disk before close reports success
    uint64_t size;  // when opened for reading
};

namespace {

// Keeps GetLastError as what fileLastError answers; `result` passes through.
template <class T>
T failed(T result) {
    setFileLastError(GetLastError());
    return result;
}

// Sets `*outOfMemory` (when given) to whether the open file failed only for want of memory.
PlatformFile* wrap(HANDLE handle, bool written, uint64_t size, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    if (handle == INVALID_HANDLE_VALUE) return failed(nullptr);
    PlatformFile* file = static_cast<PlatformFile*>(zeroAlloc(sizeof(PlatformFile)));
    if (outOfMemory) *outOfMemory = file == nullptr;
    if (!file) {
        CloseHandle(handle);
        setFileLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    file->handle = handle;
    file->written = written;
    file->size = size;
    return file;
}
}  // namespace

PlatformFile* fileOpenRead(const char* path, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failed(nullptr);
    // A pipe or a device ("CON", "\\.\pipe\...") opens like a file, and reading it may wait for
    // ever: only files on a disk are route files or pictures. (A folder does not open here.)
    const bool onDisk = GetFileType(handle) == FILE_TYPE_DISK;
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = onDisk ? GetFileSize(handle, &high) : 0;
    // 0xFFFFFFFF is a real size only when no error came with it.
    if (!onDisk || (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)) {
        CloseHandle(handle);
        return nullptr;
    }
    return wrap(handle, false, uint64_t{high} << 32 | low, outOfMemory);
}

PlatformFile* openWhole(const char* path, WholeFileSource source, bool* stream,
                        ReadProblem& problem) {
    *stream = false;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        problem.failure = ReadFailure::folder;
        return nullptr;
    }
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem.failure = ReadFailure::cannotOpen;
        problem.error = GetLastError();
        return nullptr;
    }
    const DWORD type = GetFileType(handle);
    const bool streamKind = type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
    uint64_t size = 0;
    ReadFailure refused = ReadFailure::none;
    if (type == FILE_TYPE_DISK) {
        LARGE_INTEGER length;
        if (GetFileSizeEx(handle, &length)) {
            size = static_cast<uint64_t>(length.QuadPart);
        } else {
            refused = ReadFailure::cannotOpen;
            problem.error = GetLastError();
        }
    } else if (!streamKind || source == WholeFileSource::fileOnly) {
        refused = ReadFailure::device;
    }
    PlatformFile* file = nullptr;
    if (refused == ReadFailure::none) {
        file = wrap(handle, false, size, nullptr);
        if (!file) refused = ReadFailure::outOfMemory;
    } else {
        CloseHandle(handle);
    }
    *stream = streamKind;
    problem.failure = refused;
    return file;
}

PlatformFile* fileOpenPicture(const char* routeFile, const char* written, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    char path[MAX_PATH];
    if (!resolvePicturePath(routeFile, written, path, sizeof path) || path[0] == '\0') {
        return nullptr;
    }
    return fileOpenRead(path, outOfMemory);
}

bool fileSize(PlatformFile* file, uint64_t* size) {
    *size = file->size;
    return true;
}

bool fileRead(PlatformFile* file, void* buffer, uint32_t count, uint32_t* got) {
    uint32_t total = 0;
    while (total < count) {
        DWORD n = 0;
        if (!ReadFile(file->handle, static_cast<char*>(buffer) + total, count - total, &n,
                      nullptr)) {
            *got = total;
            // A pipe whose writer closed its end has ended, as a file does.
            if (GetLastError() == ERROR_BROKEN_PIPE) return true;
            return failed(false);
        }
        if (n == 0) break;  // end of file
        total += n;
    }
    *got = total;
    return true;
}

bool fileReadAt(PlatformFile* file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got) {
    uint32_t total = 0;
    while (total < count) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset + total);
        at.OffsetHigh = static_cast<DWORD>((offset + total) >> 32);
        DWORD n = 0;
        if (!ReadFile(file->handle, static_cast<char*>(buffer) + total, count - total, &n, &at)) {
            *got = total;
            return GetLastError() == ERROR_HANDLE_EOF;
        }
        if (n == 0) break;  // end of file
        total += n;
    }
    *got = total;
    return true;
}

namespace {

const char leftoverStart[] = ".stavora-";
const char leftoverEnd[] = ".tmp";

// Where `path`'s last name starts. The second byte of a two-byte character may be a backslash.
size_t nameStart(const char* path) {
    const size_t length = std::strlen(path);
    size_t start = 0;
    for (size_t at = 0, step = 0; at < length; at += step) {
        step = characterLength(path, at, length);
        if (step == 1 && (path[at] == '\\' || path[at] == '/' || path[at] == ':')) start = at + 1;
    }
    return start;
}

// The process id a leftover's name carries, or 0 when the name is not of the pattern.
DWORD leftoverProcess(const char* name) {
    const size_t length = std::strlen(name), start = sizeof leftoverStart - 1;
    const size_t end = sizeof leftoverEnd - 1;
    if (length <= start + end || std::strncmp(name, leftoverStart, start) != 0 ||
        std::strcmp(name + length - end, leftoverEnd) != 0) {
        return 0;
    }
    unsigned long long pid = 0;
    size_t at = start;
    for (; at < length && name[at] >= '0' && name[at] <= '9' && pid <= 0xFFFFFFFFull; ++at) {
        pid = pid * 10 + static_cast<unsigned>(name[at] - '0');
    }
    if (at == start || name[at] != '-' || pid > 0xFFFFFFFFull) return 0;
    for (++at; at < length - end; ++at) {
        const char c = name[at];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    }
    return static_cast<DWORD>(pid);
}

// False only when the system says no process has the id.
bool processRuns(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

}  // namespace

uint64_t systemRandom() {
    unsigned int high = 0, low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
        // Without the system's source, time and place still differ.
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<uint64_t>(now.QuadPart) ^ uint64_t { GetCurrentProcessId() } << 40;
    }
    return uint64_t{high} << 32 | low;
}

bool temporaryPath(const char* target, uint64_t random, char* out, size_t outSize) {
    const size_t folder = nameStart(target);
    const int n = std::snprintf(
        out, outSize, "%.*s%s%lu-%08lx%08lx%s", static_cast<int>(folder), target, leftoverStart,
        static_cast<unsigned long>(GetCurrentProcessId()), static_cast<unsigned long>(random >> 32),
        static_cast<unsigned long>(random & 0xFFFFFFFFu), leftoverEnd);
    return n > 0 && static_cast<size_t>(n) < outSize;
}

const unsigned long nameTooLongError = ERROR_FILENAME_EXCED_RANGE,
                    nameTakenError = ERROR_FILE_EXISTS, readOnlyError = ERROR_ACCESS_DENIED;

PlatformFile* fileCreateTemporary(const char* target, char* temporary, size_t temporarySize,
                                  bool syncOnClose, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const bool made =
        makeUnderTemporaryName(target, temporary, temporarySize, [&](const char* path) {
            // CREATE_NEW fails on any name that exists, a symbolic link or a junction included;
            // FILE_FLAG_OPEN_REPARSE_POINT makes sure none is ever followed.
            handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW,
                                 FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (handle != INVALID_HANDLE_VALUE) return TemporaryMade::made;
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                return TemporaryMade::taken;
            }
            return failed(TemporaryMade::failed);
        });
    // Files of many at once reach the disk when closed all the same: Windows has no call for a
    // whole folder.
    (void)syncOnClose;
    return made ? wrap(handle, true, 0, outOfMemory) : nullptr;
}

PlatformFile* fileCreateNew(const char* path) {
    // CREATE_NEW fails on any name that exists, a link or a junction included.
    return wrap(
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
        true, 0, nullptr);
}

bool pathFree(const char* path) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool folderCreateTemporary(const char* target, char* temporary, size_t temporarySize) {
    return makeUnderTemporaryName(target, temporary, temporarySize, [](const char* path) {
        if (CreateDirectoryA(path, nullptr)) return TemporaryMade::made;
        return GetLastError() == ERROR_ALREADY_EXISTS ? TemporaryMade::taken
                                                      : failed(TemporaryMade::failed);
    });
}

bool folderRemoveWritten(const char* folder) {
    const std::string prefix = std::string(folder) + "\\";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((prefix + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        std::vector<std::string> names;
        do {
            // A folder inside keeps the folder; a link to a folder is a name of its own.
            const DWORD attributes = found.dwFileAttributes;
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                names.push_back(prefix + found.cFileName);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
        for (const std::string& path : names) {
            if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
        }
    }
    return RemoveDirectoryA(folder) != 0 || failed(false);
}

std::vector<std::string> folderFileNames(const char* folder) {
    const std::string prefix = folder[0] == '\0' ? std::string() : std::string(folder) + "\\";
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const DWORD attributes = found.dwFileAttributes;
        if (!(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            names.push_back(found.cFileName);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

void folderRemoveLeftovers(const char* folder) {
    const std::string prefix = folder[0] == '\0' ? std::string() : std::string(folder) + "\\";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((prefix + leftoverStart + "*" + leftoverEnd).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> dead, deadFolders;
    do {
        const DWORD pid = leftoverProcess(found.cFileName);
        if (pid == 0 || pid == GetCurrentProcessId() ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || processRuns(pid)) {
            continue;
        }
        // The folder a killed extraction into a new folder was writing, or a file.
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        (isFolder ? deadFolders : dead).push_back(prefix + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& path : dead) DeleteFileA(path.c_str());
    for (const std::string& path : deadFolders) folderRemoveWritten(path.c_str());
}

bool folderSync(const char*) {
    return true;  // each file reached the disk when it was closed
}

bool fileWrite(PlatformFile* file, const void* data, uint32_t count) {
    if (writeMadeToFail()) {
        setFileLastError(0);
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(file->handle, data, count, &written, nullptr)) return failed(false);
    if (written != count) {
        setFileLastError(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

bool fileClose(PlatformFile* file) {
    if (!file) return true;
    bool ok = !file->written || FlushFileBuffers(file->handle);
    if (!ok) setFileLastError(GetLastError());
    if (!CloseHandle(file->handle) && ok) ok = failed(false);
    zeroFree(file);
    return ok;
}

bool fileMayBeReplaced(const char* target) {
    // Said outright, where the file system might not: a folder or a read-only file under the
    // database's name is never replaced. A symbolic link or a junction is a name of its own,
    // replaced itself: its attributes are the link's, never its target's.
    DWORD attributes = GetFileAttributesA(target);
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

namespace {
// Another program may look into a file the moment it appears or changes, as the desktop's shell
// does with every new file on the Desktop and virus scanners do anywhere; while it has the file
// open without sharing its removal, the file cannot be renamed or replaced. Such a look ends
// within moments, so the replace is tried again for this long before it counts as failed.
const DWORD replaceHeldUpMs = 3000;
const DWORD replaceStepMs = 10;

bool openElsewhere(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Tries `move` until it succeeds, or fails for another reason than a file held open elsewhere
// (`heldUp` tells one error from the others), or the time for a look is over.
template <class Move, class HeldUp>
bool whileHeldUp(Move move, HeldUp heldUp) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (move()) return true;
        const DWORD error = GetLastError();
        if (!heldUp(error) || GetTickCount() - start >= replaceHeldUpMs) {
            setFileLastError(error);
            return false;
        }
        Sleep(replaceStepMs);
    }
}
}  // namespace

bool fileReplace(const char* source, const char* target) {
    if (replaceMadeToFail() || !fileMayBeReplaced(target)) {
        setFileLastError(0);
        return false;
    }
    // A link to a folder under the name is taken away first: MoveFileEx replaces files only,
    // and the link, not what it points to, is what goes.
    const DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) && !RemoveDirectoryA(target)) {
        return failed(false);
    }
    return whileHeldUp(
        [&] {
            return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        },
        openElsewhere);
}

bool folderRename(const char* source, const char* target) {
    if (replaceMadeToFail()) {
        setFileLastError(0);
        return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING nothing under the name is replaced. A file another
    // program just opened inside the folder holds the rename up for a moment, as for a file.
    return whileHeldUp(
        [&] { return MoveFileExA(source, target, MOVEFILE_WRITE_THROUGH); },
        [](DWORD error) { return openElsewhere(error) || error == ERROR_ACCESS_DENIED; });
}

struct UserFile {
    char path[MAX_PATH];  // the file itself, every link resolved
    BY_HANDLE_FILE_INFORMATION found;
};

namespace {

// Opens `path` only to look at what it is, sharing everything, a folder too; a link is looked at
// itself with `openLink`, else followed.
HANDLE openToLook(const char* path, bool openLink) {
    return CreateFileA(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (openLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
        nullptr);
}

// The path of the file `handle` holds open, links resolved, as the A functions take it, into
// `path` (MAX_PATH bytes): "C:\..." or "\\server\share\...". False when it has none or it
// does not fit.
bool finalPath(HANDLE handle, char* path) {
    char found[MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleA(handle, found, sizeof found,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return false;
    if (length >= sizeof found) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const char unc[] = "\\\\?\\UNC\\", local[] = "\\\\?\\";
    if (std::strncmp(found, unc, sizeof unc - 1) == 0) {
        std::snprintf(path, MAX_PATH, "\\\\%s", found + sizeof unc - 1);
    } else {
        const size_t skip =
            std::strncmp(found, local, sizeof local - 1) == 0 ? sizeof local - 1 : 0;
        std::snprintf(path, MAX_PATH, "%s", found + skip);
    }
    return true;
}

}  // namespace

UserFile* userFileOpen(const char* path, UserFileFacts& facts) {
    UserFile* user = static_cast<UserFile*>(zeroAlloc(sizeof(UserFile)));
    if (!user) {
        setFileLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const HANDLE handle = openToLook(path, false);
    const bool known = handle != INVALID_HANDLE_VALUE &&
                       GetFileInformationByHandle(handle, &user->found) &&
                       finalPath(handle, user->path);
    if (!known) setFileLastError(GetLastError());
    const bool onDisk = known && GetFileType(handle) == FILE_TYPE_DISK;
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!known) {
        zeroFree(user);
        return nullptr;
    }
    const DWORD attributes = user->found.dwFileAttributes;
    facts = {onDisk && !(attributes & FILE_ATTRIBUTE_DIRECTORY), user->found.nNumberOfLinks,
             (attributes & FILE_ATTRIBUTE_READONLY) != 0};
    return user;
}

const char* userFilePath(const UserFile* user) {
    return user->path;
}

bool userFileLend(const UserFile* user, PlatformFile* file, SaveProblem& problem) {
    // ReplaceFile gives the new file the old one's access list and owner; the attributes, which
    // not every system's ReplaceFile merges, are given here.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = user->found.dwFileAttributes & kept;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(file->handle, FileBasicInfo, &basic, sizeof basic)) return true;
    problem = {SaveFailure::cannotWrite, GetLastError()};
    return false;
}

bool userFileStillThere(const UserFile* user) {
    const HANDLE handle = openToLook(user->path, true);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION now;
    const bool known = GetFileInformationByHandle(handle, &now);
    CloseHandle(handle);
    const BY_HANDLE_FILE_INFORMATION& found = user->found;
    return known &&
           !(now.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
           now.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
           now.nFileIndexHigh == found.nFileIndexHigh && now.nFileIndexLow == found.nFileIndexLow &&
           now.nNumberOfLinks == 1;
}

bool userFileReplace(const UserFile* user, const char* temporary) {
    if (replaceMadeToFail()) {
        setFileLastError(0);
        return false;
    }
    const char* target = user->path;
    if (whileHeldUp([&] { return ReplaceFileA(target, temporary, nullptr, 0, nullptr, nullptr); },
                    openElsewhere)) {
        return true;
    }
    // The old file went, and the new one could not take its name: it is given the name as a
    // plain move, so that the file is there with the new content rather than not at all.
    if (fileLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT && pathFree(target)) {
        return MoveFileExA(temporary, target, MOVEFILE_WRITE_THROUGH) || failed(false);
    }
    return false;
}

void userFileClose(UserFile* user) {
    zeroFree(user);
}

bool fileRemove(const char* path) {
    return DeleteFileA(path) != 0 || failed(false);
}

bool folderCreate(const char* path) {
    // A path too long is refused before any folder on the way is made.
    if (std::strlen(path) + 1 > maxPathBytes) {
        setFileLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // Each folder on the way is tried; one that exists or cannot be made (a drive, a share)
    // shows in the last check. The second byte of a two-byte character may be a backslash.
    const std::string full = path;
    std::vector<std::string> made;
    DWORD error = 0;
    const auto make = [&](const std::string& folder) {
        if (CreateDirectoryA(folder.c_str(), nullptr)) {
            made.push_back(folder);
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            error = GetLastError();
        }
    };
    for (size_t at = 0, step = 0; at < full.size(); at += step) {
        step = characterLength(full.data(), at, full.size());
        if (step == 1 && (full[at] == '\\' || full[at] == '/') && at > 0) {
            make(full.substr(0, at));
        }
    }
    make(full);
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return true;
    }
    setFileLastError(error ? error : ERROR_DIRECTORY);
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        RemoveDirectoryA(folder->c_str());
    }
    return false;
}

std::string systemReason(unsigned long code) {
    if (code == 0) return std::string();
    // In the user's language where the system has the text in it; UTF-8, as stavora prints.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (length > 0 && text) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                              0, nullptr, nullptr);
        if (bytes > 0) {
            reason.resize(static_cast<size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &reason[0], bytes,
                                nullptr, nullptr);
        }
    }
    if (text) LocalFree(text);
    // The system's texts end in a full stop (in Japanese "。") and a line break, which the
    // message does not want.
    const std::string ideographicStop = "\xE3\x80\x82";
    for (bool cut = true; cut;) {
        cut = false;
        if (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                                reason.back() == ' ' || reason.back() == '.')) {
            reason.pop_back();
            cut = true;
        } else if (reason.size() >= 3 &&
                   reason.compare(reason.size() - 3, 3, ideographicStop) == 0) {
            reason.resize(reason.size() - 3);
            cut = true;
        }
    }
    return reason;
}
