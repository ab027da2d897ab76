/*
 * Forwards rows and notices through one shared sink pointer, dropping them while it or the
 * function needed is null.
 */
#include "log/report.h"

namespace {
// Not owned: whoever installs a sink keeps it alive.
const ReportSink* currentSink = nullptr;
}

const ReportSink* setReportSink(const ReportSink* sink) {
    const ReportSink* previous = currentSink;
    currentSink = sink;
    return previous;
}

void addLogRow(const char* name, const char* operation, const char* result) {
    if (currentSink && currentSink->row)
        currentSink->row(currentSink->context, name, operation, result);
}

void showNotice(const char* text, NoticeKind kind) {
    if (currentSink && currentSink->notice) currentSink->notice(currentSink->context, text, kind);
}
