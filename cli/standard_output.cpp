#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log/language.h"
#ifdef _WIN32
#include <io.h>
#include <windows.h>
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

int outputStatus(int status) {
    // What was written past writeOutput is flushed here, and fails here if it must.
    if (!output.failed) {
        clearErrors();
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
        noteFailure();
    }
    if (output.readerGone) return status != 0 ? status : readerGoneStatus;
    std::fprintf(stderr, "stavora: %s%s%s\n", tr("standard output cannot be written"),
                 output.error ? ": " : "", output.error ? std::strerror(output.error) : "");
    return 1;
}
