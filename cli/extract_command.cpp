#include "cli/extract_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace {

// A path in the system's bytes as the UTF-8 text that stavora prints.
std::string shown(const std::string& path) {
    return commandLineIsCp932 ? utf8Text<std::string>(path.data(), path.size()) : path;
}

}  // namespace

int extractCommand(int argc, char** argv, const char* usage) {
    const char* file = nullptr;
    const char* folder = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            if (++i >= argc || folder || argv[i][0] == '\0') {
                std::fputs(usage, stderr);
                return 2;
            }
            folder = argv[i];
        } else if ((std::strncmp(argv[i], "--", 2) == 0 && argv[i][2] != '\0') || file) {
            std::fputs(usage, stderr);
            return 2;
        } else {
            file = argv[i];
        }
    }
    if (!file) {
        std::fputs(usage, stderr);
        return 2;
    }
    WholeFile bytes;
    ReadProblem problem;
    if (!fileReadWhole(file, databaseCap, WholeFileSource::streamsToo, bytes, problem)) {
        std::fprintf(stderr, "stavora: %s: %s\n", shown(file).c_str(),
                     readProblemText(problem).c_str());
        return 1;
    }
    const std::unique_ptr<unsigned char, void (*)(void*)> held(bytes.bytes, zeroFree);
    ExtractResult result;
    const ExtractOutcome outcome =
        extractDatabase(bytes.bytes, bytes.size, file, folder ? folder : "", result);
    if (outcome == ExtractOutcome::refused || outcome == ExtractOutcome::notWritten) {
        std::fprintf(stderr, "stavora: %s: %s\n", shown(result.errorPath).c_str(),
                     result.error.c_str());
        return 1;
    }
    for (const ExtractWarning& warning : result.warnings) {
        if (warning.line > 0) {
            std::fprintf(stderr, "%s:%zu: warning: %s\n", shown(warning.file).c_str(), warning.line,
                         warning.text.c_str());
        } else {
            std::fprintf(stderr, "%s: warning: %s\n", shown(warning.file).c_str(),
                         warning.text.c_str());
        }
    }
    for (const std::string& routeFile : result.routeFiles) {
        std::printf("%s\n", shown(routeFile).c_str());
    }
    return outcome == ExtractOutcome::written ? 0 : 1;
}
