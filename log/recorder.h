// A sink that keeps every row and notice in call order, each notice taken as acknowledged at
// once: what the tests read back.
#pragma once

#include <string>
#include <vector>

#include "log/report.h"

struct ReportEntry {
    bool isNotice;
    std::string name, operation, result;  // a row's columns
    std::string text;                     // a notice's text
    NoticeKind kind;
};

struct ReportRecorder {
    std::vector<ReportEntry> entries;
    ReportSink sink;
    const ReportSink* previous;
};

// Starts recording into `recorder` (installing its sink) / stops and restores the previous sink.
void startRecording(ReportRecorder& recorder);
void stopRecording(ReportRecorder& recorder);
