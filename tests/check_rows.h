// What every check of a route file must give: each row the import gives for it carried by
// exactly one finding's row, no finding claiming a row the import does not give, and every
// finding inside the file.
#pragma once

#include <algorithm>
#include <set>
#include <string>

#include "check/check.h"
#include "import/route_reader.h"
#include "tests/support.h"

// The findings as "line:column code message" lines, for failure messages.
inline std::string listed(const FileFindings& file) {
    std::string out;
    for (const Finding& f : file.findings) {
        out += std::to_string(f.line) + ":" + std::to_string(f.column) + " " +
               findingKind(f.code).name + " " + f.message + "\n";
        for (const FindingNote& note : f.related) {
            out += "  " + std::to_string(note.line) + ":" + std::to_string(note.column) + " " +
                   findingKind(note.code).name + " " + note.message + "\n";
        }
    }
    return out;
}

// Every row the import gives for a route file, carried by exactly one finding's row or one of
// their notes', and no finding claiming a row the import does not give.
inline void expectRowsCarried(const std::string& path, const std::string& what) {
    ReportRecorder recorder{};
    startRecording(recorder);
    registryClear();
    importRouteFile(path.c_str());
    registryReleaseAll();
    stopRecording(recorder);
    std::multiset<std::string> rows, carried;
    for (const ReportEntry& entry : recorder.entries) {
        if (!entry.isNotice && entry.result != std::string(cp932("成功")))
            rows.insert(utf8(entry.result));
    }
    CheckRun run;
    const FileFindings file = checkRouteFile(path.c_str(), path, run);
    for (const Finding& f : file.findings) {
        if (f.hasRow && f.code != FindingCode::recordTooLarge) carried.insert(f.row);
        for (const FindingNote& note : f.related) {
            if (note.hasRow && note.code != FindingCode::recordTooLarge) carried.insert(note.row);
        }
    }
    EXPECT_EQ(carried, rows) << what << "\n" << listed(file);
    const std::string text = readFile(path);
    const uint32_t lines =
        1 + static_cast<uint32_t>(std::count(text.begin(), text.end(),
                                             text.find('\n') != std::string::npos ? '\n' : '\r'));
    for (const Finding& f : file.findings) {
        EXPECT_TRUE(f.line >= 1 && f.line <= lines && f.column >= 1)
            << what << ": " << f.line << ":" << f.column << " of " << lines << " lines";
        for (const FindingNote& note : f.related) {
            EXPECT_TRUE(note.line >= 1 && note.line <= lines && note.column >= 1)
                << what << ": a note at " << note.line << ":" << note.column;
        }
    }
}
