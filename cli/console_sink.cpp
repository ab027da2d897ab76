/*
 * Prints the program's reports as lines of text: rows as three columns parted by TABs through
 * writeOutput, notices and file warnings through writeError. startConsoleSink installs the two
 * callbacks.
 */
#include "cli/console_sink.h"

#include <cstdio>
#include <cstring>

#include "cli/standard_output.h"
#include "log/terminal_text.h"
#include "platform/command_line.h"
#include "platform/text.h"

namespace {

std::string utf8(const char* text) {
    return utf8Text<std::string>(text, std::strlen(text));
}

// Unless the command line is in code page 932, a text equal byte for byte to one of its paths is
// returned unconverted; any other text goes through the conversion.
std::string columnText(const ConsoleSink& console, const char* text) {
    if (!commandLineIsCp932) {
        for (const std::string& path : console.commandLinePaths) {
            if (path == text) return path;
        }
    }
    return utf8(text);
}

void printRow(void* context, const char* name, const char* operation, const char* result) {
    const ConsoleSink& console = *static_cast<ConsoleSink*>(context);
    // A name from a route file may hold a TAB or a line break: shown, so that it forges no
    // column and no row.
    std::string line = terminalText(columnText(console, name)) + '\t' + utf8(operation) + '\t' +
                       utf8(result) + '\n';
    writeOutput(line);
}

void printNotice(void*, const char* text, NoticeKind) {
    std::string line = "stavora: " + utf8(text);
    for (char& c : line) {
        // A notice of several lines is joined into one, so the "stavora: " in front covers all of
        // it.
        if (c == '\n') c = ' ';
    }
    line += '\n';
    writeError(line);
}

}  // namespace

void printFileWarning(const ConsoleSink& console, const char* file, const std::string& utf8Text) {
    const std::string line = "stavora: " + terminalText(columnText(console, file)) +
                             ": warning: " + terminalText(utf8Text) + '\n';
    writeError(line);
}

void startConsoleSink(ConsoleSink& console) {
    // The sink carries the address of the console that contains it, so `console` must stay alive
    // and unmoved while reports can arrive.
    console.sink = {printRow, printNotice, &console};
    setReportSink(&console.sink);
}
