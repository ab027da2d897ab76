/*
 * Copies each row and notice into entries of the recorder that the sink's context points at,
 * between a start and its matching stop.
 */
#include "log/recorder.h"

namespace {

void recordRow(void* context, const char* name, const char* operation, const char* result) {
    ReportEntry entry{false, name, operation, result, std::string(), NoticeKind::information};
    static_cast<ReportRecorder*>(context)->entries.push_back(entry);
}

void recordNotice(void* context, const char* text, NoticeKind kind) {
    ReportEntry entry{true, std::string(), std::string(), std::string(), text, kind};
    static_cast<ReportRecorder*>(context)->entries.push_back(entry);
}

}  // namespace

void startRecording(ReportRecorder& recorder) {
    // The sink lives inside `recorder`, which must therefore neither move nor die before
    // stopRecording.
    recorder.sink = {recordRow, recordNotice, &recorder};
    recorder.previous = setReportSink(&recorder.sink);
}

void stopRecording(ReportRecorder& recorder) { setReportSink(recorder.previous); }
