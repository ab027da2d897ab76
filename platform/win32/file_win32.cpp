#include <windows.h>

#include <string>

#include "cp932/characters.h"
#include "platform/fault_gates.h"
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

// Sets `*outOfMemory` (when given) to whether the open file failed only for want of memory.
PlatformFile* wrap(HANDLE handle, bool written, uint64_t size, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    PlatformFile* file = static_cast<PlatformFile*>(zeroAlloc(sizeof(PlatformFile)));
    if (outOfMemory) *outOfMemory = file == nullptr;
    if (!file) {
        CloseHandle(handle);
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
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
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
            return false;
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

PlatformFile* fileCreate(const char* path, bool* outOfMemory) {
    return wrap(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
                true, 0, outOfMemory);
}

PlatformFile* fileCreateNew(const char* path) {
    // CREATE_NEW fails on any name that exists, a symbolic link or a junction included.
    return wrap(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr),
                true, 0, nullptr);
}

bool folderSync(const char*) {
    return true;  // each file reached the disk when it was closed
}

bool fileWrite(PlatformFile* file, const void* data, uint32_t count) {
    if (writeMadeToFail()) return false;
    DWORD written = 0;
    return WriteFile(file->handle, data, count, &written, nullptr) && written == count;
}

bool fileClose(PlatformFile* file) {
    if (!file) return true;
    bool ok = !file->written || FlushFileBuffers(file->handle);
    ok = CloseHandle(file->handle) && ok;
    zeroFree(file);
    return ok;
}

bool fileMayBeReplaced(const char* target) {
    // Said outright, where the file system might not: a folder or a read-only file under the
    // database's name is never replaced.
    DWORD attributes = GetFileAttributesA(target);
    return attributes == INVALID_FILE_ATTRIBUTES ||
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
}  // namespace

bool fileReplace(const char* source, const char* target) {
    if (replaceMadeToFail()) return false;
    if (!fileMayBeReplaced(target)) return false;
    const DWORD start = GetTickCount();
    for (;;) {
        if (MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING)) return true;
        if (!openElsewhere(GetLastError()) || GetTickCount() - start >= replaceHeldUpMs) {
            return false;
        }
        Sleep(replaceStepMs);
    }
}

bool fileRemove(const char* path) {
    return DeleteFileA(path) != 0;
}

bool folderCreate(const char* path) {
    // Each folder on the way is tried; one that exists or cannot be made (a drive, a share)
    // shows in the last check. The second byte of a two-byte character may be a backslash.
    const std::string full = path;
    for (size_t at = 0, step = 0; at < full.size(); at += step) {
        step = characterLength(full.data(), at, full.size());
        if (step == 1 && (full[at] == '\\' || full[at] == '/') && at > 0) {
            CreateDirectoryA(full.substr(0, at).c_str(), nullptr);
        }
    }
    CreateDirectoryA(path, nullptr);
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
