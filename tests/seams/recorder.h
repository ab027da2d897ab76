// A sink that keeps every row and notice in call order, each notice taken as acknowledged at
// once: what the tests read back. Its memory comes through the core's allocation gate like any
// other, so a test that makes an allocation fail reaches the recorder's too; a row or notice
// whose copy cannot be made throws std::bad_alloc and leaves the recorded entries as they were.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log/report.h"
#include "platform/memory.h"

// A recorded text: code page 932 bytes, compared with and converted to std::string freely.
struct RecordedText {
    CoreString bytes;
    operator std::string() const { return std::string(bytes.data(), bytes.size()); }
    bool empty() const { return bytes.empty(); }
};

// Compared with std::string and const char* alike, through std::string_view.
inline bool operator==(const RecordedText& a, std::string_view b) {
    return std::string_view(a.bytes.data(), a.bytes.size()) == b;
}
inline bool operator==(std::string_view a, const RecordedText& b) {
    return b == a;
}
inline bool operator!=(const RecordedText& a, std::string_view b) {
    return !(a == b);
}
inline bool operator!=(std::string_view a, const RecordedText& b) {
    return !(b == a);
}

struct ReportEntry {
    bool isNotice;
    RecordedText name, operation, result;  // a row's columns
    RecordedText text;                     // a notice's text
    NoticeKind kind;
};

struct ReportRecorder {
    std::vector<ReportEntry, CoreAllocator<ReportEntry>> entries;
    ReportSink sink;
    const ReportSink* previous;
};

// Starts recording into `recorder` (installing its sink) / stops and restores the previous sink.
void startRecording(ReportRecorder& recorder);
void stopRecording(ReportRecorder& recorder);
