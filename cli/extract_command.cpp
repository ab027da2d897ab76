#include "cli/extract_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/standard_output.h"
#include "extract/extract.h"
#include "log/terminal_text.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// A path in the system's bytes as the UTF-8 text that stavora prints, escaped for the terminal.
std::string shown(const std::string& path) {
    return terminalText(commandLineIsCp932 ? utf8Text<std::string>(path.data(), path.size())
                                           : path);
}

// Reads the whole file into `bytes` (left unfilled before the read: a database may be tens of
// megabytes); null, or why it cannot.
const char* readWhole(const char* path, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
    PlatformFile* file = fileOpenRead(path);
    if (!file) return "cannot be opened";
    uint64_t length = 0;
    bool ok = fileSize(file, &length) && length <= 0xFFFFFFFFu;
    uint32_t got = 0;
    if (ok) {
        bytes.reset(new (std::nothrow) uint8_t[length > 0 ? length : 1]);
        ok = bytes && fileRead(file, bytes.get(), static_cast<uint32_t>(length), &got) &&
             got == length;
    }
    fileClose(file);
    size = static_cast<size_t>(length);
    return ok ? nullptr : bytes ? "cannot be read" : "cannot be read: out of memory";
}

}  // namespace

int extractCommand(const std::string& file, const std::string& folder) {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    if (const char* problem = readWhole(file.c_str(), bytes, size)) {
        std::fprintf(stderr, "stavora: %s: %s\n", shown(file).c_str(), problem);
        return 1;
    }
    ExtractResult result;
    const ExtractOutcome outcome = extractDatabase(bytes.get(), size, file, folder, result);
    if (outcome == ExtractOutcome::refused || outcome == ExtractOutcome::notWritten) {
        std::fprintf(stderr, "stavora: %s: %s\n", shown(result.errorPath).c_str(),
                     terminalText(result.error).c_str());
        return 1;
    }
    for (const ExtractWarning& warning : result.warnings) {
        if (warning.line > 0) {
            std::fprintf(stderr, "%s:%zu: warning: %s\n", shown(warning.file).c_str(), warning.line,
                         terminalText(warning.text).c_str());
        } else {
            std::fprintf(stderr, "%s: warning: %s\n", shown(warning.file).c_str(),
                         terminalText(warning.text).c_str());
        }
    }
    for (const std::string& routeFile : result.routeFiles) {
        if (!writeOutput(shown(routeFile) + '\n')) break;
    }
    return outcome == ExtractOutcome::written ? 0 : 1;
}
