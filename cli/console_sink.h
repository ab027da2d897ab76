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
