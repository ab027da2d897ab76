#include "check/fix_safety.h"

#include <algorithm>
#include <map>
#include <tuple>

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

using Asked = std::tuple<char, std::string, std::string>;

// Every value read from a key before, the edits touching none of its line, reads the same from a
// key after: the n-th look-up of a section and key against the n-th of the same after.
bool readsAsBefore(const std::vector<ReadValue>& before, const std::vector<ReadValue>& after,
                   const std::vector<RouteEdit>& edits) {
    std::map<Asked, std::vector<const ReadValue*>> afterReads;
    for (const ReadValue& read : after)
        afterReads[Asked{read.kind, read.section, read.key}].push_back(&read);
    std::map<Asked, size_t> seen;
    for (const ReadValue& read : before) {
        const Asked asked{read.kind, read.section, read.key};
        const size_t nth = seen[asked]++;
        if (!read.found) continue;
        if (std::any_of(edits.begin(), edits.end(),
                        [&](const RouteEdit& e) { return touches(e, read.start, read.end); }))
            continue;
        const auto it = afterReads.find(asked);
        if (it == afterReads.end() || nth >= it->second.size()) return false;
        const ReadValue& again = *it->second[nth];
        if (!again.found || again.value != read.value) return false;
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
// picture no key named gave).
bool nothingNewFound(const FixBaseline& before, const std::vector<Finding>& after,
                     const std::vector<RouteEdit>& ordered) {
    std::map<std::pair<FindingCode, uint32_t>, int> atLine;
    for (const Finding& f : before.findings) ++atLine[{f.code, f.line}];
    for (const Finding& f : after) {
        int& left = atLine[{f.code, lineBefore(*before.model, ordered, f.line)}];
        if (left > 0) {
            --left;
        } else if (!f.hasRow) {
            return false;
        }
    }
    auto rows = rowsOf(before.findings);
    for (const auto& row : rowsOf(after)) {
        if (row.second > rows[row.first]) return false;
    }
    return true;
}

bool groupOnlyFixes(const FixBaseline& before, const std::vector<RouteFix>& fixes,
                    const FixedBytes& fixed, const std::vector<size_t>& group) {
    std::vector<RouteEdit> edits;
    for (size_t i : group) edits.insert(edits.end(), fixes[i].edits.begin(), fixes[i].edits.end());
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
    CheckRun run;
    std::vector<ReadValue> reading;
    const FileFindings found =
        checkRouteBytes(before.path.c_str(), reinterpret_cast<const unsigned char*>(after.data()),
                        after.size(), std::string(), run, &reading);
    const std::vector<RouteEdit> ordered = inOrder(edits);
    return readsAsBefore(before.reading, reading, ordered) &&
           nothingNewFound(before, found.findings, ordered);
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
    std::vector<std::vector<size_t>> passed;
    judgeGroups(before, fixes, fixed, apart, passed);
    // Groups that pass apart may not together: then the first alone, the rest left for later.
    if (passed.size() > 1) {
        std::vector<size_t> all;
        for (const auto& group : passed) all.insert(all.end(), group.begin(), group.end());
        if (!groupOnlyFixes(before, fixes, fixed, all)) passed.resize(1);
    }
    std::vector<bool> certain(fixes.size(), false);
    for (const auto& group : passed) {
        for (size_t i : group) certain[i] = true;
    }
    for (size_t i = 0; i < fixes.size(); ++i) {
        if (touched[i] == SIZE_MAX || fixes[i].kind != FixClass::checked) continue;
        certain[i] = sameEdits(fixes[i].edits, fixes[touched[i]].edits)
                         ? certain[touched[i]]
                         : groupOnlyFixes(before, fixes, fixed, {i});
    }
    return certain;
}
