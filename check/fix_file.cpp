#include "check/fix_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "check/fix_safety.h"
#include "check/fixes.h"
#include "log/file_problems.h"
#include "log/language.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "profile/profile_decode.h"
#include "profile/profile_index.h"
#include "text/utf8.h"

namespace {

// A route file's text as fixes are made in it: its bytes, and for a file with a byte-order mark
// its text as UTF-8, in which the edits are made before it is written back in its own form.
struct FixText {
    std::string bytes;
    ProfileMark mark = ProfileMark::none;
    std::string utf8;
    RouteModel model;
};

// The UTF-16 code units after a mark of `bytes`, in their order; false for an odd byte.
bool utf16Units(const std::string& bytes, bool bigEndian, std::vector<uint16_t>& units) {
    if (bytes.size() % 2 != 0) return false;
    for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const unsigned a = static_cast<unsigned char>(bytes[at]),
                       b = static_cast<unsigned char>(bytes[at + 1]);
        units.push_back(static_cast<uint16_t>(bigEndian ? a << 8 | b : b << 8 | a));
    }
    return true;
}

// A marked file's text as UTF-8, without its mark; false when it is not well-formed (such text
// would not be written back as it is).
bool markedText(const std::string& bytes, ProfileMark mark, std::string& utf8) {
    if (mark == ProfileMark::utf8) {
        utf8 = bytes.substr(profileMarkSize(mark));
        return isWellFormedUtf8(utf8);
    }
    std::vector<uint16_t> units;
    if (!utf16Units(bytes, mark == ProfileMark::utf16be, units)) return false;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t code = units[i];
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        appendUtf8(utf8, code);
    }
    return true;
}

// UTF-8 text written in the form of `mark`, the mark first.
std::string markedBytes(const std::string& utf8, ProfileMark mark) {
    static const char* const marks[] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};
    std::string out(marks[static_cast<size_t>(mark)], profileMarkSize(mark));
    if (mark == ProfileMark::utf8) return out + utf8;
    for (size_t at = 0; at < utf8.size();) {
        const Utf8Character ch = decodeUtf8(utf8, at);
        uint16_t units[2];
        for (size_t i = 0, n = encodeUtf16(ch.code, units); i < n; ++i) {
            const char low = static_cast<char>(units[i] & 0xFF),
                       high = static_cast<char>(units[i] >> 8);
            out += mark == ProfileMark::utf16be ? std::string{high, low} : std::string{low, high};
        }
        at += ch.length;
    }
    return out;
}

// The text of `bytes` for fixing; false, with `problem`, for a marked file whose text does not
// come back as it is written, or that the reader reads otherwise than its UTF-8 says.
bool readFixText(const std::string& bytes, FixText& text, std::string& problem) {
    text.bytes = bytes;
    text.mark = profileMark(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (text.mark == ProfileMark::none) {
        buildRouteModelOfBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                               text.model);
        return true;
    }
    bool same =
        markedText(bytes, text.mark, text.utf8) && markedBytes(text.utf8, text.mark) == bytes;
    if (same) {
        buildRouteModel(std::make_shared<const std::string>(text.utf8), text.model);
        ProfileIndex asRead;
        buildProfileIndex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          asRead);
        same = asRead.text == text.model.index.text &&
               asRead.lineStarts == text.model.index.lineStarts;
    }
    if (!same) problem = tr("is not fixed: its Unicode text is not well-formed");
    return same;
}

// The file's bytes with `edits` made: in a marked file, in its UTF-8 text.
std::string fixedBytes(const FixText& text, const std::vector<RouteEdit>& edits) {
    if (text.mark == ProfileMark::none) {
        std::string out = text.bytes;
        applyEdits(out, edits);
        return out;
    }
    const std::string out = editedText(text.model, edits);
    return markedBytes(out, text.mark);
}

// The fixes of the findings, in their order, each with the finding it is of.
void fixesOf(const RouteModel& model, const std::vector<Finding>& findings,
             std::vector<RouteFix>& fixes, std::vector<size_t>& of) {
    for (size_t i = 0; i < findings.size(); ++i) {
        const Finding& finding = findings[i];
        RouteFix fix;
        if (!routeFix(model, findingKind(finding.code).name,
                      findingOffset(model, finding.line, finding.column), fix))
            continue;
        fixes.push_back(std::move(fix));
        of.push_back(i);
    }
}

FixedBytes fixedBytesOf(const FixText& text) {
    return [&text](const std::vector<RouteEdit>& edits) { return fixedBytes(text, edits); };
}

// One round of fixes: the file checked, the fixes of its findings within `reach` made in
// `text.bytes`; how many.
size_t fixRound(const char* path, const std::string& shown, FixText& text, FixReach reach) {
    FixBaseline baseline;
    // The findings of the bytes the model is of, not of the file read again.
    const FileFindings found = fixBaseline(text.model, path, text.bytes, shown, baseline);
    std::vector<RouteFix> fixes;
    std::vector<size_t> of;
    fixesOf(text.model, found.findings, fixes, of);
    if (fixes.empty()) return 0;
    // A fix goes in whole or not at all: one touching what an earlier fix changes waits for the
    // next round (the same fix twice, from two findings, goes in once).
    const std::vector<size_t> touched = fixesTouched(fixes);
    const std::vector<bool> certain = reach == FixReach::suggestions
                                          ? std::vector<bool>(fixes.size(), true)
                                          : certainFixes(baseline, fixes, fixedBytesOf(text));
    std::vector<RouteEdit> edits;
    size_t made = 0;
    for (size_t i = 0; i < fixes.size(); ++i) {
        if (!certain[i] || touched[i] != SIZE_MAX) continue;
        edits.insert(edits.end(), fixes[i].edits.begin(), fixes[i].edits.end());
        ++made;
    }
    if (made > 0) text.bytes = fixedBytes(text, edits);
    return made;
}

// A fix can bring what was never read into reading (a station's key with its zeros, and then its
// timetables), with findings of its own: the rounds go on until one finds nothing to fix.
constexpr int fixRounds = 8;

// The whole file's bytes; false when it cannot be read (check's to tell of).
bool readBytes(const char* path, std::string& bytes) {
    WholeFile whole;
    ReadProblem read;
    if (!fileReadWhole(path, routeFileCap, WholeFileSource::fileOnly, whole, read)) return false;
    struct Release {
        void operator()(unsigned char* b) const { zeroFree(b); }
    };
    const std::unique_ptr<unsigned char, Release> owned(whole.bytes);
    bytes.assign(reinterpret_cast<const char*>(whole.bytes), whole.size);
    return true;
}

// One round on the file: false when it is done (nothing left to fix, or `problem` says why).
bool fixFileOnce(const char* path, const std::string& shown, FixReach reach, size_t& made,
                 std::string& problem) {
    std::string asRead;
    if (!readBytes(path, asRead)) return false;
    FixText text;
    if (!readFixText(asRead, text, problem)) return false;
    const size_t fixed = fixRound(path, shown, text, reach);
    if (fixed == 0) return false;
    // Saved as an editor saves the file: what a link points to, its mode and owner kept, and
    // nothing written when another program changed it since it was read.
    SaveProblem saving;
    if (!fileSaveUserFile(path, asRead.data(), asRead.size(), text.bytes.data(), text.bytes.size(),
                          saving)) {
        problem = saveProblemText(saving);
        return false;
    }
    made += fixed;
    return true;
}

}  // namespace

size_t fixRouteFile(const char* path, const std::string& shown, std::string& problem,
                    FixReach reach) {
    problem.clear();
    size_t made = 0;
    try {
        for (int round = 0; round < fixRounds; ++round) {
            if (!fixFileOnce(path, shown, reach, made, problem)) break;
        }
    } catch (const std::bad_alloc&) {
        // Each round's file is whole: the file is as the last round wrote it.
        problem = tr("cannot be fixed: memory ran out");
    }
    return made;
}

void noteSuggestions(const char* path, FileFindings& file) {
    if (std::none_of(file.findings.begin(), file.findings.end(),
                     [](const Finding& f) { return findingHasFix(findingKind(f.code).name); }))
        return;
    try {
        std::string bytes, problem;
        FixText text;
        if (!readBytes(path, bytes) || !readFixText(bytes, text, problem)) return;
        FixBaseline baseline;
        const FileFindings found = fixBaseline(text.model, path, text.bytes, file.file, baseline);
        std::vector<RouteFix> fixes;
        std::vector<size_t> of;
        fixesOf(text.model, found.findings, fixes, of);
        if (fixes.empty()) return;
        const std::vector<bool> certain = certainFixes(baseline, fixes, fixedBytesOf(text));
        for (size_t i = 0; i < fixes.size(); ++i) {
            if (certain[i]) continue;
            const Finding& at = found.findings[of[i]];
            for (Finding& finding : file.findings) {
                if (finding.code == at.code && finding.line == at.line &&
                    finding.column == at.column && finding.suggestion.empty()) {
                    finding.suggestion = fixes[i].title;
                    break;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Without memory for the judging the findings are shown as they are.
    }
}
