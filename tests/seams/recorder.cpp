#include "tests/seams/recorder.h"

#include <type_traits>
#include <utility>

static_assert(std::is_nothrow_move_constructible<ReportEntry>::value,
              "appending must not be able to fail half way");

namespace {

// The entry is built in full before it is appended, and appending moves it (never copies), so a
// failed allocation leaves `entries` exactly as it was.
void append(void* context, ReportEntry& entry) {
    static_cast<ReportRecorder*>(context)->entries.push_back(std::move(entry));
}

void recordRow(void* context, const char* name, const char* operation, const char* result) {
    ReportEntry entry{false, {name}, {operation}, {result}, {}, NoticeKind::information};
    append(context, entry);
}

void recordNotice(void* context, const char* text, NoticeKind kind) {
    ReportEntry entry{true, {}, {}, {}, {text}, kind};
    append(context, entry);
}

}  // namespace

void startRecording(ReportRecorder& recorder) {
    recorder.sink = {recordRow, recordNotice, &recorder};
    recorder.previous = setReportSink(&recorder.sink);
}

void stopRecording(ReportRecorder& recorder) {
    setReportSink(recorder.previous);
}
