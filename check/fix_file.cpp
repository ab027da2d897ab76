#include "check/fix_file.h"

#include <algorithm>
#include <new>

#include "check/fixes.h"
#include "log/file_problems.h"
#include "log/language.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "profile/profile_decode.h"

namespace {

// One round of fixes: the file checked, the fixes of its findings made in `bytes`; how many.
size_t fixRound(const char* path, const std::string& shown, std::string& bytes) {
    RouteModel model;
    buildRouteModelOfBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           model);
    CheckRun run;
    // The findings of the bytes the model is of, not of the file read again.
    const FileFindings found = checkRouteBytes(
        path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), shown, run);
    // A fix goes in whole or not at all: one touching what an earlier fix changes waits for
    // the next round (the same fix twice, from two findings, goes in once).
    std::vector<RouteEdit> edits;
    size_t fixes = 0;
    for (const Finding& finding : found.findings) {
        RouteFix fix;
        if (!routeFix(model, findingKind(finding.code).name,
                      findingOffset(model, finding.line, finding.column), fix))
            continue;
        const bool touches =
            std::any_of(fix.edits.begin(), fix.edits.end(), [&](const RouteEdit& e) {
                return std::any_of(edits.begin(), edits.end(), [&](const RouteEdit& taken) {
                    return e.range.start <
                               taken.range.end + (taken.range.start == taken.range.end) &&
                           taken.range.start < e.range.end + (e.range.start == e.range.end);
                });
            });
        if (touches) continue;
        edits.insert(edits.end(), fix.edits.begin(), fix.edits.end());
        ++fixes;
    }
    if (fixes > 0) applyEdits(bytes, edits);
    return fixes;
}

// A fix can bring what was never read into reading (a station's key with its zeros, and then its
// timetables), with findings of its own: the rounds go on until one finds nothing to fix.
constexpr int fixRounds = 8;

// One round on the file: false when it is done (nothing left to fix, or `problem` says why).
bool fixFileOnce(const char* path, const std::string& shown, size_t& made, std::string& problem) {
    WholeFile whole;
    ReadProblem read;
    // A file that cannot be read is check's to tell of.
    if (!fileReadWhole(path, routeFileCap, WholeFileSource::fileOnly, whole, read)) return false;
    std::string bytes;
    try {
        bytes.assign(reinterpret_cast<const char*>(whole.bytes), whole.size);
    } catch (...) {
        zeroFree(whole.bytes);
        throw;
    }
    zeroFree(whole.bytes);
    if (profileMark(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) !=
        ProfileMark::none) {
        problem = tr("is fixed only in code page 932, and it starts with a byte-order mark");
        return false;
    }
    const std::string asRead = bytes;
    const size_t fixed = fixRound(path, shown, bytes);
    if (fixed == 0) return false;
    // Saved as an editor saves the file: what a link points to, its mode and owner kept, and
    // nothing written when another program changed it since it was read.
    SaveProblem saving;
    if (!fileSaveUserFile(path, asRead.data(), asRead.size(), bytes.data(), bytes.size(), saving)) {
        problem = saveProblemText(saving);
        return false;
    }
    made += fixed;
    return true;
}

}  // namespace

size_t fixRouteFile(const char* path, const std::string& shown, std::string& problem) {
    problem.clear();
    size_t made = 0;
    try {
        for (int round = 0; round < fixRounds; ++round) {
            if (!fixFileOnce(path, shown, made, problem)) break;
        }
    } catch (const std::bad_alloc&) {
        // Each round's file is whole: the file is as the last round wrote it.
        problem = tr("cannot be fixed: memory ran out");
    }
    return made;
}
