// What the reading gave: the rows the import would give, the sections a name asked for and no
// section holds, the records too large for the handheld, a route the import would refuse.
#include <cassert>
#include <cstring>
#include <set>
#include <unordered_map>

#include "check/check.h"
#include "check/checker.h"
#include "check/names_guessed.h"
#include "cp932/characters.h"
#include "export/record_sizes.h"
#include "log/language.h"
#include "log/texts.h"
#include "pdb/pdb_format.h"
#include "store/route.h"

// Two stations or timetables of one name read the one section of that name, as the look-up
// finds it (ignoring ASCII case); the second is told of, with the first named.
void Checker::sectionsNamedTwice() {
    std::unordered_map<std::string, size_t> first;  // by the name folded to ASCII small letters
    for (size_t r = 0; r < recording.reads.size(); ++r) {
        const ReadNote& read = recording.reads[r];
        if (read.role != ReadRole::stationName && read.role != ReadRole::timetableName) continue;
        if (read.place.key == profileNotFound) continue;
        const std::string value = valueOf(read);
        const size_t kept = characterPrefix(value.data(), value.size(), textMaxBytes);
        if (kept == 0) continue;
        std::string folded = foldedName(value.data(), kept);
        const auto named = first.emplace(std::move(folded), r);
        if (named.second) continue;
        const ReadNote& earlier = recording.reads[named.first->second];
        // The same name read again, as its section is read twice.
        if (earlier.place.key == read.place.key) continue;
        add(FindingCode::sectionNamedTwice, valuePlace(read.place.key),
            {messageUtf8(keyName(read.place.key)), sectionLabel(value.substr(0, kept)),
             messageUtf8(keyName(earlier.place.key)),
             std::to_string(keyPlace(earlier.place.key).line)});
    }
}

void Checker::rowFindings() {
    rowFindingOf.assign(recording.reads.size(), SIZE_MAX);
    const std::vector<size_t> countRead =
        recording.rows.empty() ? std::vector<size_t>() : countReadOf();
    for (const RowNote& row : recording.rows) {
        const ReadNote& read = recording.reads[row.read];
        const AskedNames& names = asked(read);
        LinePlace at = readPlace(row.read);
        // A name the count asks for and nobody wrote: the count says more than there are.
        const size_t count = countRead[row.read];
        const bool countSaysMore = read.place.key == profileNotFound &&
                                   read.place.section != profileNotFound && count != SIZE_MAX &&
                                   recording.reads[count].place.key != profileNotFound;
        if (countSaysMore) at = valuePlace(recording.reads[count].place.key);
        const char* result = row.result.c_str();
        const std::string path =
            row.name.empty() ? fillMessage(tr("{1} in {2} names no file"),
                                           {messageUtf8(names.key), sectionLabel(names.section)})
                             : quoted(row.name);
        if (startsWith(row.result, textMissingTextPrefix)) {
            const ReadNote* counted = countSaysMore ? &recording.reads[count] : nullptr;
            const std::string how =
                read.place.key != profileNotFound ? tr("is empty")
                : counted != nullptr              ? fillMessage(tr("is missing, though {1} is {2}"),
                                                                {messageUtf8(keyOf(*counted)),
                                                                 std::to_string(counted->number & 0xFF)})
                : read.place.section != profileNotFound ? tr("is missing")
                                                        : tr("is missing (no such section)");
            addRow(FindingCode::missingText, at,
                   {messageUtf8(names.key), sectionLabel(names.section), how}, result);
        } else if (row.result == textPictureNotFound) {
            addRow(FindingCode::pictureNotFound, at, {path}, result);
        } else if (row.result == textPictureNotMono) {
            addRow(FindingCode::pictureNotMono, at, {path}, result);
        } else if (row.result == textPictureTooLarge) {
            addRow(FindingCode::pictureTooLarge, at, {path}, result);
        } else {
            addRow(FindingCode::pictureNotBmp, at, {path}, result);
        }
        rowFindingOf[row.read] = findings.size() - 1;
        if (countSaysMore) pastWritten.push_back({findings.size() - 1, count});
        // A guide's picture and text follow its name: when the name is missing too, so is the
        // guide.
        for (size_t back = 1; back <= 2 && back <= row.read; ++back) {
            const size_t r = row.read - back;
            if (recording.reads[r].role != ReadRole::guideName) continue;
            if (recording.reads[r].place.key == profileNotFound &&
                read.place.key == profileNotFound && rowFindingOf[r] != SIZE_MAX)
                follows(findings.size() - 1, rowFindingOf[r]);
            break;
        }
    }
}

// Which sections some look-up found, worked out once.
const std::vector<bool>& Checker::sectionsRead() {
    if (readSections.empty()) {
        readSections.assign(index.sections.size(), false);
        for (const ReadNote& read : recording.reads) {
            if (read.place.section != profileNotFound) readSections[read.place.section] = true;
        }
    }
    return readSections;
}

void Checker::sectionsNotFound() {
    std::set<std::string> told;
    std::unordered_map<std::string, size_t> notFound;  // the finding of each name asked
    for (size_t r = 0; r < recording.reads.size(); ++r) {
        const ReadNote& read = recording.reads[r];
        if (read.place.section != profileNotFound || namerOf[r] == SIZE_MAX ||
            !told.insert(asked(read).section).second) {
            continue;
        }
        const std::string& section = asked(read).section;
        const ReadNote& namer = recording.reads[namerOf[r]];
        const ProfilePlace& by = namer.place;
        std::string what =
            fillMessage(tr("the name that {1} in {2} gives"),
                        {messageUtf8(keyOf(namer)),
                         sectionLabel(by.section != profileNotFound ? sectionName(by.section)
                                                                    : asked(namer).section)});
        // Every section's name as meant, and the sections nothing reads, filed once, when the
        // first section is missing.
        if (!sectionsFiled) {
            for (ProfileEntry s = 1; s < index.sections.size(); ++s) {
                if (!index.sections[s].findable) continue;
                meantSections.emplace(meantName(sectionName(s)), s);
                const ProfileSection& sec = index.sections[s];
                // The first section is the likeliest meant.
                if (!sectionsRead()[s])
                    addName(unreadSections,
                            std::string_view(index.text.data() + sec.nameStart, sec.nameLength),
                            (uint64_t{1} << 32) - s);
            }
            fileNames(unreadSections);
            sectionsFiled = true;
        }
        std::string meant;
        // The same name as meant; else one edit away, of a section nothing else reads.
        const auto same = meantSections.find(meantName(section));
        ProfileEntry like = same != meantSections.end() ? same->second : profileNotFound;
        if (like == profileNotFound) {
            const size_t near = nearestName(unreadSections, section, powers);
            if (near != SIZE_MAX) {
                like = static_cast<ProfileEntry>((uint64_t{1} << 32) -
                                                 unreadSections.entries[near].rank);
                assert(unreadSections.entries[near].name.data() ==
                       index.text.data() + index.sections[like].nameStart);
            }
        }
        if (like != profileNotFound) {
            meant = fillMessage(
                tr("; did you mean [{1}] on line {2}?"),
                {messageUtf8(sectionName(like)), std::to_string(index.sections[like].at.line)});
        }
        add(FindingCode::sectionNotFound, readPlace(r), {messageUtf8(section), what, meant});
        notFound.emplace(section, findings.size() - 1);
        // A name that is missing itself names no section: its own finding is the cause.
        if (namer.place.key == profileNotFound && rowFindingOf[namerOf[r]] != SIZE_MAX)
            follows(findings.size() - 1, rowFindingOf[namerOf[r]]);
    }
    // What the import reads in a section that is not there follows from its missing.
    // So does what it reads in the section of a name that is missing itself (an empty name
    // reads the keys before the first section).
    for (const RowNote& row : recording.rows) {
        const ReadNote& read = recording.reads[row.read];
        const size_t namer = namerOf[row.read];
        if (namer == SIZE_MAX || rowFindingOf[row.read] == SIZE_MAX) continue;
        const auto cause = read.place.section == profileNotFound
                               ? notFound.find(asked(read).section)
                               : notFound.end();
        if (cause != notFound.end()) {
            follows(rowFindingOf[row.read], cause->second);
        } else if (recording.reads[namer].place.key == profileNotFound &&
                   rowFindingOf[namer] != SIZE_MAX) {
            follows(rowFindingOf[row.read], rowFindingOf[namer]);
        }
    }
}

// The route's records as the export would write them, each by the look-up of its name.
void recordFindings(Checker& checker, const Route& route) {
    std::vector<size_t> stations, timetables, guides;
    size_t routeName = SIZE_MAX;
    const auto& reads = checker.recording.reads;
    for (size_t r = 0; r < reads.size(); ++r) {
        const ReadRole role = reads[r].role;
        if (role == ReadRole::routeName && routeName == SIZE_MAX) routeName = r;
        if (role == ReadRole::stationName) stations.push_back(r);
        if (role == ReadRole::timetableName) timetables.push_back(r);
        if (role == ReadRole::guideName) guides.push_back(r);
    }
    // A record grows past the handheld's by its picture: its look-up comes right after the
    // name's.
    auto pictureOf = [&](size_t read) {
        for (size_t r = read + 1; r < reads.size() && r <= read + 2; ++r) {
            if (reads[r].kind == ReadKind::picture) return r;
        }
        return read;
    };
    // A timetable's grows by its hour lines, told at its name.
    auto tell = [&](const char* kind, uint32_t size, const CountedString* name, size_t read,
                    bool pictured = true) {
        if (size <= pdbLargestHandheldRecord) return;
        checker.addRow(FindingCode::recordTooLarge,
                       read == SIZE_MAX ? LinePlace{1, 1}
                                        : checker.readPlace(pictured ? pictureOf(read) : read),
                       {tr(kind), quoted(std::string(countedText(name), countedLength(name))),
                        std::to_string(size)},
                       textRecordTooLargeRow);
    };
    tell(N_("route"), recordSize(route), route.name, routeName);
    size_t t = 0, g = 0;
    for (uint8_t s = 0; s < route.stationCount; ++s) {
        const Station& station = route.stations[s];
        tell(N_("station"), recordSize(station), station.name,
             s < stations.size() ? stations[s] : SIZE_MAX);
        for (uint8_t i = 0; i < station.timetableCount; ++i, ++t) {
            tell(N_("timetable"), recordSize(station.timetables[i]), station.timetables[i].name,
                 t < timetables.size() ? timetables[t] : SIZE_MAX, false);
        }
        for (uint8_t i = 0; i < station.guideCount; ++i, ++g) {
            tell(N_("guide"), recordSize(station.guides[i]), station.guides[i].name,
                 g < guides.size() ? guides[g] : SIZE_MAX);
        }
    }
}

void recordCountFindings(Checker& checker, const Route& route, CheckRun& run) {
    // A route's record, and each station's with its timetables' and guides'; the database adds
    // one record, its directory.
    uint32_t records = 1;
    for (uint8_t s = 0; s < route.stationCount; ++s)
        records += 1u + route.stations[s].timetableCount + route.stations[s].guideCount;
    const uint32_t before = run.records + 1, after = before + records;
    run.records += records;
    if (before <= pdbMaxRecords && after > pdbMaxRecords) {
        checker.add(FindingCode::tooManyRecords,
                    checker.recording.reads.empty() ? LinePlace{1, 1} : checker.readPlace(0),
                    {std::to_string(after)});
    }
}
