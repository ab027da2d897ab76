#include "check/fix_safety.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

namespace {

// The edits in the order of the text.
std::vector<RouteEdit> inOrder(std::vector<RouteEdit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const RouteEdit& a, const RouteEdit& b) {
        return a.range.start < b.range.start;
    });
    return edits;
}

// Whether an edit touches the key line spanning [start, end): replaces a byte of it, or inserts
// within it or at its end (a quote closed), not at its start (a line put before it).
bool touches(const RouteEdit& edit, uint32_t start, uint32_t end) {
    if (edit.range.start == edit.range.end)
        return start < edit.range.start && edit.range.start <= end;
    return edit.range.start < end && start < edit.range.end;
}

// Whether an edit of `ordered` (in the order of the text, none overlapping) touches the span:
// the one before the first starting in it, or one starting in it.
bool anyTouches(const std::vector<RouteEdit>& ordered, uint32_t start, uint32_t end) {
    auto it = std::lower_bound(ordered.begin(), ordered.end(), start,
                               [](const RouteEdit& e, uint32_t at) { return e.range.start < at; });
    if (it != ordered.begin() && touches(*(it - 1), start, end)) return true;
    for (; it != ordered.end() && it->range.start <= end; ++it) {
        if (touches(*it, start, end)) return true;
    }
    return false;
}

bool sameAsked(const ReadValue& a, const ReadValue& b) {
    return a.kind == b.kind && a.key == b.key && a.section == b.section;
}

// A value read before from a key no edit touches, read the same after.
bool sameValue(const ReadValue& read, const ReadValue* again,
               const std::vector<RouteEdit>& ordered) {
    if (!read.found || anyTouches(ordered, read.start, read.end)) return true;
    return again && again->found && again->value == read.value;
}

// Every value read from a key before, the edits touching none of its line, reads the same from a
// key after: the n-th look-up of a section and key against the n-th of the same after. Most
// fixes leave the look-ups as they were, each against the one in its place.
bool readsAsBefore(const std::vector<ReadValue>& before, const std::vector<ReadValue>& after,
                   const std::vector<RouteEdit>& ordered) {
    bool inPlace = before.size() == after.size();
    for (size_t i = 0; inPlace && i < before.size(); ++i) inPlace = sameAsked(before[i], after[i]);
    if (inPlace) {
        for (size_t i = 0; i < before.size(); ++i) {
            if (!sameValue(before[i], &after[i], ordered)) return false;
        }
        return true;
    }
    auto asked = [](const ReadValue& read) {
        return std::string(1, read.kind) + read.section + '\0' + read.key;
    };
    std::unordered_map<std::string, std::vector<const ReadValue*>> afterReads;
    for (const ReadValue& read : after) afterReads[asked(read)].push_back(&read);
    std::unordered_map<std::string, size_t> seen;
    for (const ReadValue& read : before) {
        const std::string name = asked(read);
        const size_t nth = seen[name]++;
        const auto it = afterReads.find(name);
        const ReadValue* again =
            it == afterReads.end() || nth >= it->second.size() ? nullptr : it->second[nth];
        if (!sameValue(read, again, ordered)) return false;
    }
    return true;
}

// The line (from 1) of `offset` of the model's text.
uint32_t lineOf(const RouteModel& model, size_t offset) {
    const auto& starts = model.index.lineStarts;
    return static_cast<uint32_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                 starts.begin());
}

// The line of the text before the edits that line `line` of the text after them is: a line an
// edit made is the line it was made in.
uint32_t lineBefore(const RouteModel& model, const std::vector<RouteEdit>& ordered, uint32_t line) {
    int64_t shift = 0;  // lines after minus lines before, up to the edit
    for (const RouteEdit& edit : ordered) {
        const uint32_t first = lineOf(model, edit.range.start),
                       last = lineOf(model, edit.range.end);
        const int64_t made = std::count(edit.text.begin(), edit.text.end(), model.index.lineBreak);
        if (line < first + shift) break;
        if (line <= first + shift + made)
            return static_cast<uint32_t>(std::min<int64_t>(line - shift, last));
        shift += made - (last - first);
    }
    return static_cast<uint32_t>(line - shift);
}

// The rows the import gives, by code and text: a finding's own and those told as consequences.
std::map<std::pair<FindingCode, std::string>, int> rowsOf(const std::vector<Finding>& findings) {
    std::map<std::pair<FindingCode, std::string>, int> rows;
    for (const Finding& f : findings) {
        if (f.hasRow) ++rows[{f.code, f.row}];
        for (const FindingNote& note : f.related) {
            if (note.hasRow) ++rows[{note.code, note.row}];
        }
    }
    return rows;
}

// Nothing found after that the text before lacked: the import gives no row more often than it
// did, and every finding after is one of the same code at the line it was made from, or a row of
// the import told elsewhere (a picture the fix names that is not there is the row that the
// picture no key named gave). The lines (before the edits) of the findings that are new go into
// `newLines`, where a row given more often is not a consequence.
bool nothingNewFound(const FixBaseline& before, const std::vector<Finding>& after,
                     const std::vector<RouteEdit>& ordered, std::vector<uint32_t>& newLines) {
    std::map<std::pair<FindingCode, uint32_t>, int> atLine;
    for (const Finding& f : before.findings) ++atLine[{f.code, f.line}];
    std::vector<std::pair<const Finding*, uint32_t>> elsewhere;
    for (const Finding& f : after) {
        const uint32_t line = lineBefore(*before.model, ordered, f.line);
        int& left = atLine[{f.code, line}];
        if (left > 0) {
            --left;
        } else if (!f.hasRow) {
            newLines.push_back(line);
        } else {
            elsewhere.push_back({&f, line});
        }
    }
    auto rows = rowsOf(before.findings);
    bool more = false;
    for (const auto& row : rowsOf(after)) {
        if (row.second <= rows[row.first]) continue;
        more = true;
        for (const auto& e : elsewhere) {
            if (e.first->code == row.first.first && e.first->row == row.first.second)
                newLines.push_back(e.second);
        }
    }
    return newLines.empty() && !more;
}

// editsOnlyFix, with the lines (before the edits) of the new findings.
bool judged(const FixBaseline& before, const std::vector<RouteEdit>& edits,
            const std::string& after, std::vector<uint32_t>& newLines) {
    CheckRun run;
    std::vector<ReadValue> reading;
    const FileFindings found =
        checkRouteBytes(before.path.c_str(), reinterpret_cast<const unsigned char*>(after.data()),
                        after.size(), std::string(), run, &reading);
    const std::vector<RouteEdit> ordered = inOrder(edits);
    // Both judged, so that the new findings' lines are all there.
    const bool nothingNew = nothingNewFound(before, found.findings, ordered, newLines);
    return readsAsBefore(before.reading, reading, ordered) && nothingNew;
}

std::vector<RouteEdit> groupEdits(const std::vector<RouteFix>& fixes,
                                  const std::vector<size_t>& group) {
    std::vector<RouteEdit> edits;
    for (size_t i : group) edits.insert(edits.end(), fixes[i].edits.begin(), fixes[i].edits.end());
    return edits;
}

bool groupOnlyFixes(const FixBaseline& before, const std::vector<RouteFix>& fixes,
                    const FixedBytes& fixed, const std::vector<size_t>& group) {
    const std::vector<RouteEdit> edits = groupEdits(fixes, group);
    return editsOnlyFix(before, edits, fixed(edits));
}

// Judges `group` of `fixes` whole, else its halves; the groups that pass go into `passed`.
void judgeGroups(const FixBaseline& before, const std::vector<RouteFix>& fixes,
                 const FixedBytes& fixed, const std::vector<size_t>& group,
                 std::vector<std::vector<size_t>>& passed) {
    if (group.empty()) return;
    if (groupOnlyFixes(before, fixes, fixed, group)) {
        passed.push_back(group);
        return;
    }
    if (group.size() == 1) return;
    const auto half = group.begin() + static_cast<std::ptrdiff_t>(group.size() / 2);
    judgeGroups(before, fixes, fixed, std::vector<size_t>(group.begin(), half), passed);
    judgeGroups(before, fixes, fixed, std::vector<size_t>(half, group.end()), passed);
}

// Whether a fix edits one of `lines` (before the edits).
bool editsLine(const RouteModel& model, const RouteFix& fix, const std::vector<uint32_t>& lines) {
    return std::any_of(fix.edits.begin(), fix.edits.end(), [&](const RouteEdit& e) {
        const uint32_t first = lineOf(model, e.range.start), last = lineOf(model, e.range.end);
        return std::any_of(lines.begin(), lines.end(),
                           [&](uint32_t line) { return line >= first && line <= last; });
    });
}

// The fixes of `group` that are certain together. The group is judged whole; the fixes that edit
// a line where a new finding is are left out and the rest judged again, so that a few failing
// fixes among many cost a few checks of the file. A failure no fix's line shows (a row given
// more often, a value read otherwise) is found by halving.
std::vector<size_t> certainGroup(const FixBaseline& before, const std::vector<RouteFix>& fixes,
                                 const FixedBytes& fixed, std::vector<size_t> group) {
    while (!group.empty()) {
        const std::vector<RouteEdit> edits = groupEdits(fixes, group);
        std::vector<uint32_t> newLines;
        if (judged(before, edits, fixed(edits), newLines)) return group;
        std::vector<size_t> kept;
        for (size_t i : group) {
            if (!editsLine(*before.model, fixes[i], newLines)) kept.push_back(i);
        }
        if (kept.size() == group.size()) break;
        group = std::move(kept);
    }
    std::vector<std::vector<size_t>> passed;
    if (group.size() > 1) {
        const auto half = group.begin() + static_cast<std::ptrdiff_t>(group.size() / 2);
        judgeGroups(before, fixes, fixed, std::vector<size_t>(group.begin(), half), passed);
        judgeGroups(before, fixes, fixed, std::vector<size_t>(half, group.end()), passed);
    }
    // Groups that pass apart may not together: then the first alone, the rest left for later.
    if (passed.size() > 1) {
        std::vector<size_t> all;
        for (const auto& part : passed) all.insert(all.end(), part.begin(), part.end());
        if (groupOnlyFixes(before, fixes, fixed, all)) return all;
    }
    return passed.empty() ? std::vector<size_t>() : passed[0];
}

bool editsTouch(const std::vector<RouteEdit>& a, const std::vector<RouteEdit>& b) {
    return std::any_of(a.begin(), a.end(), [&](const RouteEdit& e) {
        return std::any_of(b.begin(), b.end(), [&](const RouteEdit& taken) {
            return e.range.start < taken.range.end + (taken.range.start == taken.range.end) &&
                   taken.range.start < e.range.end + (e.range.start == e.range.end);
        });
    });
}

bool sameEdits(const std::vector<RouteEdit>& a, const std::vector<RouteEdit>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const RouteEdit& x, const RouteEdit& y) {
            return x.range.start == y.range.start && x.range.end == y.range.end && x.text == y.text;
        });
}

}  // namespace

FileFindings fixBaseline(const RouteModel& model, const char* path, const std::string& bytes,
                         const std::string& shown, FixBaseline& baseline) {
    baseline.model = &model;
    baseline.path = path;
    CheckRun run;
    FileFindings found = checkRouteBytes(path, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), shown, run, &baseline.reading);
    baseline.findings = found.findings;
    return found;
}

bool editsOnlyFix(const FixBaseline& before, const std::vector<RouteEdit>& edits,
                  const std::string& after) {
    std::vector<uint32_t> newLines;
    return judged(before, edits, after, newLines);
}

std::vector<size_t> fixesTouched(const std::vector<RouteFix>& fixes) {
    std::vector<size_t> touched(fixes.size(), SIZE_MAX);
    for (size_t i = 0; i < fixes.size(); ++i) {
        for (size_t j = 0; j < i && touched[i] == SIZE_MAX; ++j) {
            if (touched[j] == SIZE_MAX && editsTouch(fixes[i].edits, fixes[j].edits))
                touched[i] = j;
        }
    }
    return touched;
}

std::vector<bool> certainFixes(const FixBaseline& before, const std::vector<RouteFix>& fixes,
                               const FixedBytes& fixed) {
    const std::vector<size_t> touched = fixesTouched(fixes);
    std::vector<size_t> apart;
    for (size_t i = 0; i < fixes.size(); ++i) {
        if (touched[i] == SIZE_MAX && fixes[i].kind == FixClass::checked) apart.push_back(i);
    }
    std::vector<bool> certain(fixes.size(), false);
    for (size_t i : certainGroup(before, fixes, fixed, apart)) certain[i] = true;
    for (size_t i = 0; i < fixes.size(); ++i) {
        if (touched[i] == SIZE_MAX || fixes[i].kind != FixClass::checked) continue;
        certain[i] = sameEdits(fixes[i].edits, fixes[touched[i]].edits)
                         ? certain[touched[i]]
                         : groupOnlyFixes(before, fixes, fixed, {i});
    }
    return certain;
}
