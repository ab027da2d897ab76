/*
 * Runs a feed conversion, or lists the editions of a feed, and turns the result into printed lines
 * and an exit status. Problems go to standard error through print, while route file paths and
 * editions go through writeOutput. A feed that cannot be read ends either command with status 2
 * before anything reaches standard output.
 */
#include "cli/gtfs_command.h"

#include <cstdio>

#include "cli/standard_output.h"
#include "gtfs/convert_feed.h"
#include "gtfs/service_days.h"
#include "log/language.h"
#include "log/terminal_text.h"
#include "platform/command_line.h"
#include "platform/text.h"

namespace {

// A path in the system's bytes as the UTF-8 text that stavora prints, escaped for the terminal.
std::string shown(const std::string& path) {
    return terminalText(commandLineIsCp932 ? utf8Text<std::string>(path.data(), path.size())
                                           : path);
}

void print(const FeedProblem& p, const char* severity) {
    if (p.line > 0) {
        std::fprintf(stderr, "%s:%u:%u: %s: %s\n", shown(p.file).c_str(), p.line, p.column,
                     severity, terminalText(p.text).c_str());
    } else {
        std::fprintf(stderr, "%s: %s: %s\n", shown(p.file).c_str(), severity,
                     terminalText(p.text).c_str());
    }
}

}  // namespace

int gtfsCommand(const std::string& feed, const FeedChoice& choice, const std::string& folder) {
    FeedResult result;
    const FeedOutcome outcome = convertFeed(feed, choice, folder, result);
    if (outcome == FeedOutcome::malformed) {
        print(result.error, "error");
        return 2;
    }
    // These are printed before the write failure is looked at, so they appear in that case as
    // well.
    for (const FeedProblem& note : result.notes) print(note, "note");
    for (const FeedProblem& warning : result.warnings) print(warning, "warning");
    for (const FeedProblem& note : result.earlier) print(note, "note");
    if (outcome == FeedOutcome::notWritten) {
        // The two zeros make print leave out the place.
        print({result.writePath, 0, 0, result.writeError}, "error");
        return 1;
    }
    for (const std::string& routeFile : result.routeFiles) {
        if (!writeOutput(shown(routeFile) + '\n')) break;
    }
    return outcome == FeedOutcome::written ? 0 : 1;
}

int gtfsEditionsCommand(const std::string& feed, int32_t today) {
    std::vector<FeedEdition> editions;
    uint32_t written = 0;
    FeedProblem error;
    if (!feedEditions(feed, today, editions, written, error)) {
        print(error, "error");
        return 2;
    }
    for (uint32_t e = 0; e < editions.size(); ++e) {
        const std::vector<std::string> arguments = {dateText(editions[e].first),
                                                    dateText(editions[e].last)};
        // `written` is an index into `editions`, so at most one line gets the mark.
        const char* text =
            e == written ? tr("{1} to {2} (written without --date)") : tr("{1} to {2}");
        if (!writeOutput(fillMessage(text, arguments) + '\n')) break;
    }
    return 0;
}
