/*
 * Reads a whole database into memory, has extractDatabase turn it into files, and reports the
 * outcome. Errors and warnings go through writeError, the paths of the route files through
 * writeOutput. A refusal or a failed write returns before any warning or path is printed.
 */
#include "cli/extract_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/standard_output.h"
#include "extract/extract.h"
#include "log/file_problems.h"
#include "log/terminal_text.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace {

// A path in the system's bytes as the UTF-8 text that stavora prints, escaped for the terminal.
std::string shown(const std::string& path) {
    return terminalText(commandLineIsCp932 ? utf8Text<std::string>(path.data(), path.size())
                                           : path);
}

}  // namespace

int extractCommand(const std::string& file, const std::string& folder) {
    WholeFile bytes;
    ReadProblem problem;
    if (!fileReadWhole(file.c_str(), databaseCap, WholeFileSource::streamsToo, bytes, problem)) {
        writeError("stavora: " + shown(file) + ": " + terminalText(readProblemText(problem)) +
                   "\n");
        return 1;
    }
    // zeroFree gets the buffer on every return below, while `bytes` goes on serving as pointer and
    // size.
    const std::unique_ptr<unsigned char, void (*)(void*)> held(bytes.bytes, zeroFree);
    ExtractResult result;
    const ExtractOutcome outcome = extractDatabase(bytes.bytes, bytes.size, file, folder, result);
    if (outcome == ExtractOutcome::refused || outcome == ExtractOutcome::notWritten) {
        writeError("stavora: " + shown(result.errorPath) + ": " + terminalText(result.error) +
                   "\n");
        return 1;
    }
    for (const ExtractWarning& warning : result.warnings) {
        const std::string line = warning.line > 0 ? ":" + std::to_string(warning.line) : "";
        writeError(shown(warning.file) + line + ": warning: " + terminalText(warning.text) + "\n");
    }
    for (const std::string& routeFile : result.routeFiles) {
        // A failed write ends the listing only; the status below still comes from the extraction.
        if (!writeOutput(shown(routeFile) + '\n')) break;
    }
    return outcome == ExtractOutcome::written ? 0 : 1;
}
