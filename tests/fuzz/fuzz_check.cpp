// `stavora check` over one input laid out as the import's target lays it out: the bytes before
// the first picture mark are the route file "route.tdf", each part after a mark a picture file,
// "p1.bmp", "p2.bmp", ... beside it. The file is imported as well, and every row the import
// gives must be carried by one finding or one of its notes; every finding's line must be inside the file; and the
// check must give back all the memory it took.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "check/check.h"
#include "import/route_reader.h"
#include "log/texts.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "store/route.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/seams/recorder.h"

namespace {

std::string utf8(const std::string& cp932) {
    return utf8Text<std::string>(cp932.data(), cp932.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFolder workspace("check");
    workspace.clear();
    const std::string route = layOutRouteFile(workspace, data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::multiset<std::string> rows, carried;
    {
        ReportRecorder recorder{};
        startRecording(recorder);
        importRouteFile(route.c_str());
        stopRecording(recorder);
        for (const ReportEntry& entry : recorder.entries) {
            if (!entry.isNotice && entry.result != textSuccess) rows.insert(utf8(entry.result));
        }
    }
    registryReleaseAll();

    CheckRun run;
    const FileFindings file = checkRouteFile(route.c_str(), "route.tdf", run);
    const std::string text(input, 0, input.find(fuzzPictureMark));
    // Lines as editors number them: by LF, or in a file without LF by CR. A file with a
    // byte-order mark of UTF-16 has its line breaks in two bytes, one of which is the LF or CR,
    // and may hold either byte in other characters: the larger count bounds the lines.
    size_t lineFeeds = 0, returns = 0;
    for (char c : text) {
        lineFeeds += c == '\n';
        returns += c == '\r';
    }
    const size_t lines = 1 + std::max(lineFeeds, returns);
    for (const Finding& f : file.findings) {
        if (f.line < 1 || f.line > lines || f.column < 1) {
            std::fprintf(stderr, "finding at %u:%u outside the %zu lines\n", f.line, f.column,
                         lines);
            std::abort();
        }
        // Every unit counts from 1; a character takes at least one byte and one UTF-16 unit.
        const uint32_t characters = findingColumn(f, ColumnUnit::character);
        if (findingColumn(f, ColumnUnit::display) < 1 || characters != f.column ||
            findingColumn(f, ColumnUnit::byte) < characters ||
            findingColumn(f, ColumnUnit::utf16) < characters) {
            std::fprintf(stderr, "finding at %u:%u counted %u %u %u %u\n", f.line, f.column,
                         f.columns.in[0], f.columns.in[1], f.columns.in[2], f.columns.in[3]);
            std::abort();
        }
        if (f.hasRow && f.code != FindingCode::recordTooLarge) carried.insert(f.row);
        // A row that follows from another finding travels in its notes.
        for (const FindingNote& note : f.related) {
            if (note.line < 1 || note.line > lines || note.column < 1) {
                std::fprintf(stderr, "note at %u:%u outside the %zu lines\n", note.line,
                             note.column, lines);
                std::abort();
            }
            if (note.hasRow && note.code != FindingCode::recordTooLarge) carried.insert(note.row);
        }
    }
    if (carried != rows) {
        std::fprintf(stderr, "%zu rows, %zu carried by findings\n", rows.size(), carried.size());
        std::abort();
    }
    if (liveBlockCount() != 0) std::abort();
    return 0;
}
