// Keys and sections no look-up found: duplicates, misspellings, numbered keys past their count
// or without their zeros, keys before the first section.
#include <map>

#include "check/checker.h"
#include "check/names_guessed.h"
#include "cp932/characters.h"
#include "import/route_keys.h"

// A numbered key: its format's literal bytes before and after the number, the number's width,
// and the count key that says how many there are.
struct NumberedKey {
    const char* prefix;
    const char* suffix;
    int width;
    const char* countKey;
};

namespace {

const NumberedKey routeNumberedKeys[] = {{"\x89w", "", 4, keyStationCount}};
const NumberedKey stationNumberedKeys[] = {
    {"\x8E\x9E\x8D\x8F\x95\x5C", "", 4, keyTimetableCount},
    {"\x8E\xFC\x95\xD3\x88\xC4\x93\xE0", "\x88\xC4\x93\xE0\x96\xBC", 4, keyGuideCount},
    {"\x8E\xFC\x95\xD3\x88\xC4\x93\xE0", "\x88\xC4\x93\xE0\x90}", 4, keyGuideCount},
    {"\x8E\xFC\x95\xD3\x88\xC4\x93\xE0", "\x88\xC4\x93\xE0\x95\xB6", 4, keyGuideCount},
};

// The number of `name` when it is `key`'s prefix, ASCII digits and its suffix; -1 otherwise.
// `digits` gets how many digits it was written with.
long numberIn(const std::string& name, const NumberedKey& key, size_t& digits) {
    const size_t p = std::strlen(key.prefix), s = std::strlen(key.suffix);
    if (name.size() <= p + s || !startsWith(name, key.prefix) ||
        name.compare(name.size() - s, s, key.suffix) != 0) {
        return -1;
    }
    long number = 0;
    digits = name.size() - p - s;
    for (size_t i = p; i < p + digits; ++i) {
        if (name[i] < '0' || name[i] > '9' || number > 100000) return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// What a finding says of a key line without a name: "... is never read".
constexpr char namelessKey[] = "the line has no key name before \"=\", so it";

}  // namespace

// The key a look-up asked for, as the index holds it when it found one.
std::string_view Checker::askedKey(const ReadNote& read) const {
    if (read.place.key == profileNotFound) return asked(read).key;
    const ProfileKey& key = index.keys[read.place.key];
    return std::string_view(index.text.data() + key.nameStart, key.nameLength);
}

// Keys and sections that no look-up found.
void Checker::unreadFindings() {
    const size_t sections = index.sections.size();
    std::vector<bool> sectionRead(sections, false), keyRead(index.keys.size(), false);
    std::vector<bool> routeSection(sections, false), stationSection(sections, false),
        hourSection(sections, false);
    std::map<std::pair<ProfileEntry, std::string>, uint32_t> counts;
    for (const ReadNote& read : recording.reads) {
        const ProfileEntry s = read.place.section;
        if (s == profileNotFound) continue;
        sectionRead[s] = true;
        if (read.place.key != profileNotFound) keyRead[read.place.key] = true;
        if (read.kind == ReadKind::hour) hourSection[s] = true;
        if (read.inRouteSection) routeSection[s] = true;
        if (read.role == ReadRole::stationMap) stationSection[s] = true;
        if (read.role == ReadRole::stationCount) counts[{s, keyStationCount}] = read.number & 0xFF;
        if (read.role == ReadRole::timetableCount)
            counts[{s, keyTimetableCount}] = read.number & 0xFF;
        if (read.role == ReadRole::guideCount) counts[{s, keyGuideCount}] = read.number & 0xFF;
    }
    // The look-ups of each section, in their order, for "did you mean".
    std::vector<uint32_t> readsFrom(sections + 1, 0), readsOf(recording.reads.size());
    for (const ReadNote& read : recording.reads) {
        if (read.place.section != profileNotFound) ++readsFrom[read.place.section + 1];
    }
    for (size_t s = 0; s < sections; ++s) readsFrom[s + 1] += readsFrom[s];
    {
        std::vector<uint32_t> next(readsFrom.begin(), readsFrom.end() - 1);
        for (uint32_t r = 0; r < recording.reads.size(); ++r) {
            const ProfileEntry s = recording.reads[r].place.section;
            if (s != profileNotFound) readsOf[next[s]++] = r;
        }
    }
    std::vector<uint64_t> powers;
    unreadSectionFinding.assign(sections, SIZE_MAX);
    const size_t first = findings.size();
    for (ProfileEntry s = 0; s < sections; ++s) {
        const ProfileSection& sec = index.sections[s];
        if (!sec.findable && s != 0) {
            duplicateSection(s);
            continue;
        }
        // The names the section's look-ups asked, filed when a key first needs them.
        NearNames lookedFor;
        bool filed = false;
        for (ProfileEntry k = sec.firstKey; k < sec.firstKey + sec.keyCount; ++k) {
            const ProfileKey& key = index.keys[k];
            if (!key.hasValue) {
                if (key.nameLength > 0 && index.text[key.nameStart] != ';')
                    add(FindingCode::lineWithoutEquals, keyPlace(k), {});
                continue;
            }
            // No look-up asks for a key without a name, first of its name or not.
            const bool nameless = key.nameLength == 0;
            if (s == 0 && !sectionRead[s]) {
                add(FindingCode::keyUnread, keyPlace(k),
                    {nameless ? std::string(namelessKey)
                              : messageUtf8(keyName(k)) + " (it stands before the first section)"});
                continue;
            }
            if (!sectionRead[s] || keyRead[k]) continue;
            if (nameless) {
                add(FindingCode::keyUnread, keyPlace(k), {namelessKey});
                continue;
            }
            if (!key.findable) {
                duplicateKey(s, k);
                continue;
            }
            const std::string name = keyName(k);
            if (hourSection[s] && hourKey(k, name)) continue;
            if (routeSection[s] && numberedKey(k, name, routeNumberedKeys, s, counts)) continue;
            if (stationSection[s] && numberedKey(k, name, stationNumberedKeys, s, counts)) continue;
            // A key the reader looked for and did not find is the likeliest meant; of the same
            // likelihood, the one looked for last.
            if (!filed) {
                for (uint32_t i = readsFrom[s]; i < readsFrom[s + 1]; ++i) {
                    const ReadNote& read = recording.reads[readsOf[i]];
                    const bool missing = read.place.key == profileNotFound;
                    addName(lookedFor, askedKey(read),
                            (missing ? uint64_t{1} << 63 : 0) | readsOf[i]);
                }
                fileNames(lookedFor);
                filed = true;
            }
            const size_t meant = nearestName(lookedFor, name, powers);
            if (meant != SIZE_MAX) {
                const std::string meantKey(lookedFor.entries[meant].name);
                add(FindingCode::keyMisspelt, keyPlace(k),
                    {messageUtf8(name), messageUtf8(meantKey)});
                meantKeys.push_back({findings.size() - 1, s, meantKey});
            } else {
                add(FindingCode::keyUnread, keyPlace(k), {messageUtf8(name)});
            }
        }
        if (!sectionRead[s] && s != 0) {
            add(FindingCode::sectionUnread, sectionPlace(s), {messageUtf8(sectionName(s))});
            unreadSectionFinding[s] = findings.size() - 1;
        }
    }
    countCauses();
    unreadKeyFindings(first);
    unreadSectionCauses();
    meantKeyCauses();
}

// The first section of the name is the one a look-up finds; the one without a name, before
// every header, is no earlier section of that name.
void Checker::duplicateSection(ProfileEntry s) {
    const ProfileEntry first = sectionNamedAs(index, s);
    if (first == profileNotFound || first == 0 || first >= s) return;
    add(FindingCode::duplicateSection, sectionPlace(s),
        {messageUtf8(sectionName(s)), std::to_string(index.sections[first].at.line)});
}

void Checker::duplicateKey(ProfileEntry s, ProfileEntry k) {
    const ProfileEntry first = keyNamedAs(index, s, k);
    if (first == profileNotFound || first >= k) return;
    add(FindingCode::duplicateKey, keyPlace(k),
        {messageUtf8(keyName(k)), messageUtf8(sectionName(s)),
         std::to_string(index.keys[first].at.line)});
}

template <size_t N>
bool Checker::numberedKey(ProfileEntry k, const std::string& name, const NumberedKey (&keys)[N],
                          ProfileEntry s,
                          const std::map<std::pair<ProfileEntry, std::string>, uint32_t>& counts) {
    for (const NumberedKey& key : keys) {
        size_t digits = 0;
        const long number = numberIn(name, key, digits);
        if (number < 1) continue;
        if (static_cast<int>(digits) != key.width) {
            const std::string meant = key.prefix + padded(number, key.width) + key.suffix;
            add(FindingCode::keyWithoutZeros, keyPlace(k),
                {messageUtf8(name), std::to_string(key.width), messageUtf8(meant)});
            meantKeys.push_back({findings.size() - 1, s, meant});
            return true;
        }
        auto count = counts.find({s, key.countKey});
        const uint32_t n = count == counts.end() ? 0 : count->second;
        if (number > static_cast<long>(n)) {
            add(FindingCode::keyPastCount, keyPlace(k),
                {messageUtf8(name), messageUtf8(key.countKey), std::to_string(n)});
            pastCounts.push_back({findings.size() - 1, s, k, key.countKey});
            return true;
        }
    }
    return false;
}
