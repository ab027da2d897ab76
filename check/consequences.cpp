// Causes first: a finding that only follows from another (a row of a section that does not
// exist, keys past a count, sections that only an unread key names) is told as a note of the
// finding it follows from, so that the author reads the mistake once, where it was made.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "check/checker.h"
#include "cp932/characters.h"
#include "store/route.h"

namespace {

FindingNote noteOf(Finding&& f) {
    return {f.code,    std::string(),        f.line,   f.column,
            f.columns, std::move(f.message), f.hasRow, std::move(f.row)};
}

bool placedBefore(const FindingNote& a, const FindingNote& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

}  // namespace

std::vector<size_t> Checker::countReadOf() {
    std::vector<size_t> count(recording.reads.size(), SIZE_MAX);
    size_t stations = SIZE_MAX, timetables = SIZE_MAX, guides = SIZE_MAX;
    for (size_t r = 0; r < recording.reads.size(); ++r) {
        const ReadRole role = recording.reads[r].role;
        if (role == ReadRole::stationCount) stations = r;
        if (role == ReadRole::timetableCount) timetables = r;
        if (role == ReadRole::guideCount) guides = r;
        if (role == ReadRole::stationName) count[r] = stations;
        if (role == ReadRole::timetableName) count[r] = timetables;
        if (role == ReadRole::guideName) count[r] = guides;
    }
    return count;
}

// Keys past their count follow from the count: told at the count's key, or at the misspelt key
// that was meant for it, or, when the count is nowhere, at the first of them.
void Checker::countCauses() {
    // The count's look-up of each section, by its key.
    std::map<std::pair<ProfileEntry, std::string>, ProfileEntry> countKeys;
    for (const ReadNote& read : recording.reads) {
        const bool count = read.role == ReadRole::stationCount ||
                           read.role == ReadRole::timetableCount ||
                           read.role == ReadRole::guideCount;
        if (count && read.place.section != profileNotFound && read.place.key != profileNotFound)
            countKeys.emplace(std::make_pair(read.place.section, keyName(read.place.key)),
                              read.place.key);
    }
    if (pastCounts.empty()) return;
    // The keys meant as counts, by section and count: the last of them is the cause.
    std::map<std::pair<ProfileEntry, std::string>, size_t> meantCounts;
    for (const MeantKey& m : meantKeys) meantCounts[{m.section, m.meant}] = m.finding;
    std::map<std::pair<ProfileEntry, std::string>, size_t> causes;
    for (const PastCount& past : pastCounts) {
        const std::pair<ProfileEntry, std::string> group{past.section, past.countKey};
        auto cause = causes.find(group);
        if (cause == causes.end()) {
            const auto meant = meantCounts.find(group);
            size_t found = meant == meantCounts.end() ? SIZE_MAX : meant->second;
            const auto key = countKeys.find(group);
            if (found == SIZE_MAX && key != countKeys.end()) {
                // The first key past the count, told again at the count's value.
                Finding told = findings[past.finding];
                const LinePlace at = valuePlace(key->second);
                told.line = at.line;
                told.column = at.column;
                findings.push_back(std::move(told));
                found = findings.size() - 1;
            }
            cause = causes.emplace(group, found).first;
        }
        if (cause->second == SIZE_MAX) {
            cause->second = past.finding;
            continue;
        }
        follows(past.finding, cause->second);
    }
}

// The findings from `from` on that say a key is never read, filed by their key: each was made
// at its key's line, and a line holds one key.
void Checker::unreadKeyFindings(size_t from) {
    unreadKeyFinding.assign(index.keys.size(), SIZE_MAX);
    static const FindingCode keyCodes[] = {FindingCode::keyUnread, FindingCode::keyMisspelt,
                                           FindingCode::keyWithoutZeros, FindingCode::keyPastCount,
                                           FindingCode::duplicateKey};
    for (size_t i = from; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        if (std::find(std::begin(keyCodes), std::end(keyCodes), f.code) == std::end(keyCodes))
            continue;
        const auto k = std::lower_bound(
            index.keys.begin(), index.keys.end(), f.line,
            [](const ProfileKey& key, uint32_t line) { return key.at.line < line; });
        if (k != index.keys.end() && k->at.line == f.line &&
            unreadKeyFinding[k - index.keys.begin()] == SIZE_MAX)
            unreadKeyFinding[static_cast<size_t>(k - index.keys.begin())] = i;
    }
}

// A section nothing reads, named by a key that is never read itself (misspelt, past its count,
// in a section nothing reads), follows from what keeps that key from being read.
void Checker::unreadSectionCauses() {
    std::unordered_map<std::string, ProfileEntry> unread;  // by the name as the look-up meets it
    for (ProfileEntry s = 1; s < unreadSectionFinding.size(); ++s) {
        if (unreadSectionFinding[s] != SIZE_MAX) {
            const std::string name = sectionName(s);
            unread.emplace(foldedName(name.data(), name.size()), s);
        }
    }
    if (unread.empty()) return;
    for (ProfileEntry s = 0; s < index.sections.size(); ++s) {
        const ProfileSection& sec = index.sections[s];
        const size_t sectionCause =
            s < unreadSectionFinding.size() ? unreadSectionFinding[s] : SIZE_MAX;
        for (ProfileEntry k = sec.firstKey; k < sec.firstKey + sec.keyCount; ++k) {
            const size_t cause =
                unreadKeyFinding[k] != SIZE_MAX ? unreadKeyFinding[k] : sectionCause;
            if (cause == SIZE_MAX || !index.keys[k].hasValue) continue;
            char value[profileBufferSize];
            const size_t length = profileStringAt(index, k, value, sizeof value);
            const std::string named(value, characterPrefix(value, length, textMaxBytes));
            const auto it = unread.find(foldedName(named.data(), named.size()));
            if (it == unread.end() || it->second == s) continue;
            follows(unreadSectionFinding[it->second], cause);
        }
    }
}

// A key the import asks for and does not find, because it is written otherwise (misspelt,
// without its zeros): the row of its missing follows from that.
void Checker::meantKeyCauses() {
    if (meantKeys.empty()) return;
    std::map<std::pair<ProfileEntry, std::string>, size_t> meant;
    for (const MeantKey& m : meantKeys)
        meant.emplace(std::make_pair(m.section, foldedName(m.meant.data(), m.meant.size())),
                      m.finding);
    for (const RowNote& row : recording.rows) {
        const ReadNote& read = recording.reads[row.read];
        if (read.place.key != profileNotFound || read.place.section == profileNotFound ||
            rowFindingOf[row.read] == SIZE_MAX)
            continue;
        const AskedNames& names = asked(read);
        const auto cause =
            meant.find({read.place.section, foldedName(names.key.data(), names.key.size())});
        if (cause != meant.end()) follows(rowFindingOf[row.read], cause->second);
    }
}

void gatherConsequences(std::vector<Finding>& findings,
                        const std::vector<std::pair<size_t, size_t>>& consequences) {
    if (consequences.empty()) return;
    std::vector<size_t> causeOf(findings.size(), SIZE_MAX);
    for (const auto& c : consequences) {
        if (c.first != c.second && causeOf[c.first] == SIZE_MAX) causeOf[c.first] = c.second;
    }
    // The cause at each chain's end, each finding's worked out once: a walk stops at a finding
    // whose root is known, and what it passed gets that root. A chain that comes back to itself
    // is cut where it closes, its finding there told on its own.
    constexpr size_t unknown = SIZE_MAX, walking = SIZE_MAX - 1;
    std::vector<size_t> root(findings.size(), unknown);
    std::vector<size_t> path;
    for (size_t i = 0; i < findings.size(); ++i) {
        size_t at = i;
        path.clear();
        while (root[at] == unknown && causeOf[at] != SIZE_MAX) {
            root[at] = walking;
            path.push_back(at);
            at = causeOf[at];
        }
        const size_t end = root[at] == walking ? at : root[at] == unknown ? at : root[at];
        if (root[at] == unknown) root[at] = at;
        if (root[at] == walking) root[at] = at;
        for (size_t p : path) {
            if (root[p] == walking) root[p] = end;
        }
    }
    for (size_t i = 0; i < findings.size(); ++i) {
        if (root[i] == i) continue;
        Finding& consequence = findings[i];
        std::vector<FindingNote>& notes = findings[root[i]].related;
        for (FindingNote& note : consequence.related) notes.push_back(std::move(note));
        consequence.related.clear();
        notes.push_back(noteOf(std::move(consequence)));
    }
    size_t kept = 0;
    for (size_t i = 0; i < findings.size(); ++i) {
        if (root[i] != i) continue;
        if (kept != i) findings[kept] = std::move(findings[i]);
        std::stable_sort(findings[kept].related.begin(), findings[kept].related.end(),
                         placedBefore);
        ++kept;
    }
    findings.resize(kept);
}

void misreadFileCause(std::vector<Finding>& findings) {
    const auto misread = std::find_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.code == FindingCode::notCp932;
    });
    if (misread == findings.end()) return;
    Finding cause = std::move(*misread);
    for (Finding& f : findings) {
        if (&f == &*misread) continue;
        for (FindingNote& note : f.related) {
            if (note.hasRow) cause.related.push_back(std::move(note));
        }
        if (f.hasRow) cause.related.push_back(noteOf(std::move(f)));
    }
    std::stable_sort(cause.related.begin(), cause.related.end(), placedBefore);
    findings.clear();
    findings.push_back(std::move(cause));
}
