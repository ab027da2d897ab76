#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log/language.h"
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <vector>
#endif

namespace {

constexpr int readerGoneStatus = 128 + 13;  // SIGPIPE is 13 wherever a shell reports it

struct OutputState {
    bool failed = false;
    bool readerGone = false;
    int error = 0;  // errno of the first failure, 0 when the C library gave none
};
OutputState output;

// Whether the write that just failed with `error` found no reader at the pipe's other end. On
// Windows the C runtime maps a pipe being closed (ERROR_NO_DATA; Wine gives
// ERROR_PIPE_NOT_CONNECTED) to EINVAL, and after a long write that failed part-way it leaves no
// system error behind (checked under Wine): EINVAL from a write to a pipe is a closed pipe.
bool readerWentAway(int error) {
#ifdef _WIN32
    const DWORD last = GetLastError();
    if (error == EPIPE || last == ERROR_NO_DATA || last == ERROR_BROKEN_PIPE ||
        last == ERROR_PIPE_NOT_CONNECTED) {
        return true;
    }
    const HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    return error == EINVAL && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_PIPE;
#else
    return error == EPIPE;
#endif
}

// Clears the errors a failed write is told by, so that none is left over from before it.
void clearErrors() {
    errno = 0;
#ifdef _WIN32
    SetLastError(0);
#endif
}

#ifdef _WIN32
// The console that the standard handle `which` is, or null for a file or a pipe, which get the
// bytes as they are.
HANDLE consoleOf(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// `size` bytes of UTF-8 shown on `console` as the characters they are: a console shows bytes in
// its code page (932 on a Japanese system), which UTF-8 is not.
bool writeConsole(HANDLE console, const char* data, size_t size) {
    std::vector<wchar_t> text;
    for (size_t at = 0; at < size;) {
        // Pieces that an int counts, each ending before a character's first byte, so that no
        // character is cut in two.
        size_t piece = std::min<size_t>(size - at, INT_MAX / 2);
        while (at + piece < size && piece > 0 &&
               (static_cast<unsigned char>(data[at + piece]) & 0xC0) == 0x80) {
            --piece;
        }
        const int bytes = static_cast<int>(piece);
        const int wide = MultiByteToWideChar(CP_UTF8, 0, data + at, bytes, nullptr, 0);
        if (wide <= 0) return false;
        text.resize(static_cast<size_t>(wide));
        MultiByteToWideChar(CP_UTF8, 0, data + at, bytes, text.data(), wide);
        for (size_t done = 0; done < text.size();) {
            DWORD written = 0;
            const DWORD part = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
            if (!WriteConsoleW(console, text.data() + done, part, &written, nullptr) ||
                written == 0) {
                return false;
            }
            done += written;
        }
        at += piece;
    }
    return true;
}
#endif

void noteFailure() {
    const int error = errno;
    output.failed = true;
    output.readerGone = readerWentAway(error);
    output.error = error;
}

}  // namespace

bool writeOutput(const char* data, size_t size) {
    if (output.failed) return false;
    clearErrors();
#ifdef _WIN32
    if (const HANDLE console = consoleOf(STD_OUTPUT_HANDLE)) {
        if (std::fflush(stdout) == 0 && writeConsole(console, data, size)) return true;
        output.failed = true;
        output.error = EIO;
        return false;
    }
#endif
    if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0 ||
        std::ferror(stdout)) {
        noteFailure();
        return false;
    }
    return true;
}

bool writeOutput(const std::string& text) {
    return writeOutput(text.data(), text.size());
}

void writeError(const std::string& text) {
#ifdef _WIN32
    if (const HANDLE console = consoleOf(STD_ERROR_HANDLE)) {
        std::fflush(stderr);
        writeConsole(console, text.data(), text.size());
        return;
    }
#endif
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int outputStatus(int status) {
    // What was written past writeOutput is flushed here, and fails here if it must.
    if (!output.failed) {
        clearErrors();
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
        noteFailure();
    }
    if (output.readerGone) return status != 0 ? status : readerGoneStatus;
    writeError(std::string("stavora: ") + tr("standard output cannot be written") +
               (output.error ? std::string(": ") + std::strerror(output.error) : std::string()) +
               "\n");
    return 1;
}
