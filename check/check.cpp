// `stavora check`'s driver: the route file read as the import reads it, through the one function
// that reads a route file and builds its profile index, the import's reading run over that index
// and recorded, and each job's findings gathered in the order of the file's lines.
#include "check/check.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "check/checker.h"
#include "check/columns.h"
#include "check/recording.h"
#include "import/route_reader.h"
#include "log/file_problems.h"
#include "log/language.h"
#include "log/report.h"
#include "log/texts.h"
#include "platform/files.h"
#include "profile/profile_file.h"
#include "profile/profile_index.h"
#include "store/route.h"

namespace {

void checkIndex(const char* path, const ProfileIndex& index, std::string_view bytes, CheckRun& run,
                std::vector<Finding>& out, std::vector<ReadValue>* reading) {
    Recording recording{&index, {}, {}, {}};
    recording.stop = run.stop;
    recording.values = reading;
    // About one look-up a line of a typical route file.
    recording.reads.reserve(index.keys.size() + 16);
    Checker checker(index, recording);

    const ProfileReads reads{recordString, recordInt, &recording};
    const ReportSink sink{recordRow, ignoreNotice, &recording};
    const ReportSink* previous = setReportSink(&sink);
    RouteFile file{path, nullptr, {}, &reads};
    Route* route = readRoute(file);
    setReportSink(previous);
    const bool imported = route != nullptr;
    const auto stopPoint = [&] { stopWhenAsked(run.stop); };
    // Released also when the findings run out of memory.
    struct Release {
        void operator()(Route* r) const { releaseRoute(r); }
    };
    const std::unique_ptr<Route, Release> owned(route);

    stopPoint();
    checker.findNamers();
    checker.rowFindings();
    if (!route) {
        const bool stopped = !recording.rows.empty() &&
                             startsWith(recording.rows.back().result, "\x92\x86\x8E~");  // 中止
        checker.addRow(FindingCode::notImported,
                       recording.reads.empty() ? LinePlace{1, 1}
                                               : checker.readPlace(recording.reads.size() - 1),
                       {stopped ? tr("this picture stops it") : tr("memory ran out")}, textFailure);
    } else {
        if (++run.routes > registryCapacity) {
            checker.addRow(FindingCode::tooManyRoutes,
                           recording.reads.empty() ? LinePlace{1, 1} : checker.readPlace(0),
                           {std::to_string(run.routes)}, textFailure);
        }
        recordFindings(checker, *route);
        if (run.routes <= registryCapacity) recordCountFindings(checker, *route, run);
    }
    stopPoint();
    checker.sectionsNotFound();
    checker.sectionsNamedTwice();
    stopPoint();
    checker.valueFindings();
    checker.nameSpaces();
    stopPoint();
    // A reading that stopped leaves the rest of the file unread: that says nothing of it.
    if (imported) checker.unreadFindings();
    stopPoint();
    skippedLineFindings(checker);
    encodingFindings(checker, bytes);
    lackingFindings(checker);
    stopPoint();
    countColumns(index, checker.findings);
    gatherConsequences(checker.findings, checker.consequences);
    misreadFileCause(checker.findings);
    out = std::move(checker.findings);
}

bool placedBefore(const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// Findings in the order of their places, those of one place in the order they were found. Each
// job finds in the order of the file, so the findings come as a few runs already in order: each
// pass merges them a pair at a time, in passes as many as the logarithm of the runs. Nothing is
// allocated that can fail: a merge without room for a buffer merges in place.
void sortByPlace(std::vector<Finding>& findings) {
    const size_t n = findings.size();
    auto runEnd = [&](size_t from) {
        size_t i = from + 1;
        while (i < n && !placedBefore(findings[i], findings[i - 1])) ++i;
        return i;
    };
    auto at = [&](size_t i) { return findings.begin() + static_cast<std::ptrdiff_t>(i); };
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t start = 0; start < n;) {
            const size_t middle = runEnd(start);
            if (middle == n) break;
            const size_t end = runEnd(middle);
            std::inplace_merge(at(start), at(middle), at(end), placedBefore);
            merged = true;
            start = end;
        }
    }
}

}  // namespace

FileFindings checkRouteBytes(const char* path, const unsigned char* bytes, size_t size,
                             const std::string& shown, CheckRun& run,
                             std::vector<ReadValue>* reading) {
    FileFindings result{shown, {}};
    if (reading) reading->clear();
    // The index counts offsets in 32 bits: bytes past what is read of a file are refused as the
    // file would be.
    if (size > routeFileCap) {
        result.findings.push_back(
            makeFinding(FindingCode::cannotRead, 1, 1,
                        {readProblemText({ReadFailure::overCap, 0, routeFileCap})}));
        result.findings.back().hasRow = true;
        result.findings.back().row = messageUtf8(textFailure, std::strlen(textFailure));
        return result;
    }
    bool outOfMemory = false;
    try {
        ProfileIndex index;
        buildProfileIndex(bytes, size, index);
        stopWhenAsked(run.stop);
        checkIndex(path, index, std::string_view(reinterpret_cast<const char*>(bytes), size), run,
                   result.findings, reading);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const CheckStopped&) {
        if (reading) reading->clear();
        result.findings.clear();
        return result;
    }
    if (outOfMemory) {
        if (reading) reading->clear();
        result.findings.clear();
        result.findings.push_back(
            makeFinding(FindingCode::cannotRead, 1, 1, {tr("memory ran out")}));
    }
    sortByPlace(result.findings);
    return result;
}

FileFindings checkRouteFile(const char* path, const std::string& shown, CheckRun& run) {
    ReadProblem problem{};
    WholeFile whole{};
    if (fileReadWhole(path, routeFileCap, WholeFileSource::fileOnly, whole, problem)) {
        // Released however the check ends.
        struct Release {
            void operator()(unsigned char* b) const { zeroFree(b); }
        };
        const std::unique_ptr<unsigned char, Release> owned(whole.bytes);
        return checkRouteBytes(path, whole.bytes, whole.size, shown, run);
    }
    FileFindings result{shown, {}};
    if (problem.failure == ReadFailure::outOfMemory) {
        result.findings.push_back(
            makeFinding(FindingCode::cannotRead, 1, 1, {tr("memory ran out")}));
        return result;
    }
    result.findings.push_back(
        makeFinding(FindingCode::cannotRead, 1, 1, {readProblemText(problem)}));
    result.findings.back().hasRow = true;
    result.findings.back().row = messageUtf8(textFailure, std::strlen(textFailure));
    return result;
}
