// How the core reports: a row of the result log for every outcome, and a notice (a message box
// the user closes) for a command's final outcome. The front end decides where both go by
// installing a sink; the core only ever calls addLogRow and showNotice.
//
// A sink may throw std::bad_alloc from either function when it cannot keep its copy (its memory
// ran out); the row or notice then counts as not given. The import and export are built for it:
// they catch whatever a sink throws, release anything half built, tell what they still can, and
// let nothing thrown reach the front end.
#pragma once

enum class NoticeKind { information, warning };

struct ReportSink {
    // Appends a row; the sink keeps its own copy of the three texts.
    void (*row)(void* context, const char* name, const char* operation, const char* result);
    // Shows a notice and returns once the user has acknowledged it.
    void (*notice)(void* context, const char* text, NoticeKind kind);
    void* context;
};

// Installs the sink that receives every row and notice from now on (null: they are dropped).
// Returns the sink that was installed before.
const ReportSink* setReportSink(const ReportSink* sink);

void addLogRow(const char* name, const char* operation, const char* result);
void showNotice(const char* text, NoticeKind kind);
