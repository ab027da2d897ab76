// Rows to standard output as "name<TAB>operation<TAB>result", notices to standard error as
// "stavora: text", both in UTF-8 and flushed line by line.
#pragma once

#include <string>
#include <vector>

#include "log/report.h"

struct ConsoleSink {
    ReportSink sink;
    // Paths that came from the command line: printed as given, not converted from code page 932.
    std::vector<std::string> commandLinePaths;
};

void startConsoleSink(ConsoleSink& console);

// "stavora: FILE: warning: TEXT" on standard error: `file` as the rows show it (a path from the
// command line, in the system's bytes), `utf8Text` escaped for the terminal.
void printFileWarning(const ConsoleSink& console, const char* file, const std::string& utf8Text);
