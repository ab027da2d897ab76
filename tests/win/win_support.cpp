/*
 * Gives the Windows tests scratch folders, whole-file reads and writes, folder copies, paths and
 * window texts through the ANSI Win32 calls. A TempFolder creates its directory when constructed
 * and hands it to removeTree when destroyed. Failing to create, write, list or copy throws
 * std::runtime_error, while readFile answers with an empty string and removal ignores errors.
 */
#include "tests/win/win_support.h"

#include <stdexcept>

TempFolder::TempFolder() {
    char base[MAX_PATH];
    DWORD length = GetTempPathA(sizeof base, base);
    // A result as large as the buffer or larger is the size needed, not a length written.
    if (length == 0 || length >= sizeof base) throw std::runtime_error("no temporary folder");
    for (unsigned attempt = 0;; ++attempt) {
        std::string candidate = std::string(base) + "stavora-test-" +
                                std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(attempt);
        // Creation fails on an existing name, so success means this object made the folder. A
        // second TempFolder in the same process moves from "-0" to "-1".
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            folder = candidate;
            return;
        }
        // Only a name already taken is worth another number; any other error would repeat.
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000) {
            throw std::runtime_error("cannot create " + candidate);
        }
    }
}

namespace {
// Works depth first, because RemoveDirectoryA deletes only empty folders.
void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            // Following these entries would recurse into the same folder or climb out of it.
            // `continue` still evaluates the loop condition, so the search moves on.
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}
}  // namespace

TempFolder::~TempFolder() {
    removeTree(folder);
}

void writeFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Checked after the handle is closed, so throwing does not leak it. A short write counts as a
    // failure too.
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path, bool* exists) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (exists) *exists = file != INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    // An empty file skips the read. A failed read sets `got` to 0, so the resize below drops the
    // zero-filled buffer.
    if (!bytes.empty() &&
        !ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr)) {
        got = 0;
    }
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

void copyFolderFiles(const std::string& from, const std::string& to) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((from + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot list " + from);
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = entry.cFileName;
        // FALSE lets the copy replace a file of the same name in `to`.
        if (!CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE)) {
            FindClose(search);
            throw std::runtime_error("cannot copy " + name);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

std::string executableFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/"));
}

std::string sourceFolder() {
    char path[MAX_PATH];
    // Makes the path absolute and turns forward slashes into backslashes.
    DWORD length = GetFullPathNameA(STAVORA_SOURCE_DIR, sizeof path, path, nullptr);
    if (length == 0 || length >= sizeof path) throw std::runtime_error("no source folder");
    return std::string(path, length);
}

std::string windowText(HWND window) {
    // Longer texts are cut to 1023 characters plus the terminator.
    char text[1024] = {};
    int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}
