#include "extract/route_file.h"

#include <cassert>
#include <cstring>
#include <unordered_map>

#include "cp932/characters.h"
#include "import/route_keys.h"
#include "log/language.h"
#include "platform/text.h"
#include "routefile/writer.h"
#include "store/route.h"

namespace {

std::string shown(const std::string& text) {
    return "\"" + utf8Text<std::string>(text.data(), text.size()) + "\"";
}

// What a loss is about, formed into words only when there is a loss: "station 3 "汐見"'s
// timetable 2 "汐見平日上り"".
struct Subject {
    const Subject* parent;
    const char* kind;
    size_t number;            // 0: none
    const std::string* name;  // null: none
    const char* part;         // "{1}'s name" and the like, or ""
};

std::string describe(const Subject& s) {
    std::string text = tr(s.kind);
    if (s.number) text += " " + std::to_string(s.number);
    if (s.name) text += " " + shown(*s.name);
    if (*s.part) text = fillMessage(tr(s.part), {text});
    return s.parent ? fillMessage(tr("{1}'s {2}"), {describe(*s.parent), text}) : text;
}

// What a section was written for: the first station or timetable whose name reads it.
struct SectionOwner {
    const StationNode* station = nullptr;
    const TimetableNode* timetable = nullptr;
};

struct PendingLoss {
    size_t section, line;  // line 0 is the section's header
    std::string text;
};

// A section's name as the profile reader reads it, hashed and compared as the reader compares
// names: ASCII letters in either case alike (sameNameIgnoringCase).
struct ReadNameHash {
    size_t operator()(const std::string& name) const {
        uint64_t hash = 1469598103934665603ull;
        for (size_t pos = 0; pos < name.size();) {
            const size_t step = characterLength(name.data(), pos, name.size());
            for (size_t i = pos; i < pos + step; ++i) {
                const unsigned char c = static_cast<unsigned char>(name[i]);
                hash = (hash ^ (step == 1 ? asciiLower(c) : c)) * 1099511628211ull;
            }
            pos += step;
        }
        return static_cast<size_t>(hash);
    }
};
struct ReadNameEqual {
    bool operator()(const std::string& a, const std::string& b) const {
        return sameNameIgnoringCase(a.data(), a.size(), b.data(), b.size());
    }
};

struct Former {
    FaithfulText& memo;
    const std::string& stem;  // the route file's name without ".tdf": its pictures' start
    std::vector<WrittenSection> sections;
    std::vector<SectionOwner> owners;  // by section
    // By the name as read: two names the reader takes for one find the same section.
    std::unordered_map<std::string, size_t, ReadNameHash, ReadNameEqual> byName;
    std::vector<PendingLoss> losses;
    std::vector<NamedPicture>* pictures;
    // Scratch space of the hour being written, kept from hour to hour.
    std::vector<HourDeparture> departures;
    std::vector<std::string> cleaned;
    std::string line, plain;
};

void lose(Former& f, size_t section, size_t line, const std::string& text) {
    f.losses.push_back({section, line, text});
}

size_t addLine(Former& f, size_t section, const std::string& key, const std::string& value) {
    return addKeyLine(f.sections[section], key, value);
}

// The text as a value can hold it: without line breaks and zero bytes. `problem` says what
// the route file cannot say of it, empty when nothing.
std::string storable(Former& f, const TextRef& text, std::string& problem) {
    std::string kept;
    kept.reserve(text.length);
    for (size_t i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (c != '\0' && c != '\r' && c != '\n') kept.push_back(c);
    }
    problem.clear();
    if (kept.size() != text.length) {
        problem =
            N_("{1} holds a line break or a zero byte, which no value of a route file holds: "
               "they are left out");
    } else if (!readsBackAlike(f.memo, kept.data(), kept.size())) {
        problem = N_("{1} holds characters that the reader takes back as others");
    }
    return kept;
}

// Writes a text key; names the loss when the text cannot be said. Returns the text as read back.
std::string addText(Former& f, size_t section, const std::string& key, const TextRef& text,
                    const Subject& what, size_t* lineOut = nullptr) {
    std::string problem;
    const std::string kept = storable(f, text, problem);
    const size_t line = addLine(f, section, key, valueText(kept));
    if (!problem.empty())
        lose(f, section, line, fillMessage(tr(problem.c_str()), {describe(what)}));
    if (lineOut) *lineOut = line;
    return kept;
}

// A name as its section's header holds it: blanks at either end trimmed, as the reader trims
// both the header and the name it looks up.
std::string headerName(const std::string& name) {
    size_t first = 0, last = name.size();
    while (first < last && isProfileBlank(static_cast<unsigned char>(name[first]))) ++first;
    while (last > first && isProfileBlank(static_cast<unsigned char>(name[last - 1]))) --last;
    return name.substr(first, last - first);
}

// The section a name reads, made when no earlier name reads the same: names alike but for the
// case of ASCII letters, or for a character held twice, are one to the reader.
size_t sectionFor(Former& f, const std::string& header) {
    const CoreString& read = readBack(f.memo, header.data(), header.size());
    auto found = f.byName.emplace(std::string(read.data(), read.size()), f.sections.size());
    if (found.second) {
        f.sections.emplace_back();
        f.sections.back().name = header;
        f.owners.emplace_back();
    }
    return found.first->second;
}

bool isEmptyPicture(const StoredPicture& p) {
    return p.size == 0 && p.width == 0 && p.height == 0;
}

bool samePicture(const StoredPicture& a, const StoredPicture& b) {
    return a.size == b.size && a.width == b.width && a.height == b.height &&
           (a.size == 0 || std::memcmp(a.bits, b.bits, a.size) == 0);
}

bool sameText(const TextRef& a, const TextRef& b) {
    return a.length == b.length && std::memcmp(a.data, b.data, a.length) == 0;
}

bool sameHours(const TimetableNode& a, const TimetableNode& b) {
    return a.hourCount == b.hourCount && a.hoursBytes == b.hoursBytes &&
           std::memcmp(a.hours, b.hours, a.hoursBytes) == 0;
}

bool sameStation(const StationNode& a, const StationNode& b) {
    if (!samePicture(a.map, b.map) || a.timetables.size() != b.timetables.size() ||
        a.guides.size() != b.guides.size()) {
        return false;
    }
    for (size_t t = 0; t < a.timetables.size(); ++t) {
        if (!sameText(a.timetables[t].name, b.timetables[t].name) ||
            !sameHours(a.timetables[t], b.timetables[t])) {
            return false;
        }
    }
    for (size_t g = 0; g < a.guides.size(); ++g) {
        const GuideNode &x = a.guides[g], &y = b.guides[g];
        if (!sameText(x.name, y.name) || !samePicture(x.picture, y.picture) ||
            !sameText(x.text, y.text)) {
            return false;
        }
    }
    return true;
}

void addPicture(Former& f, size_t section, const std::string& key, const StoredPicture& picture,
                const std::string& fileName) {
    if (isEmptyPicture(picture)) {
        addLine(f, section, key, "");  // no file: the import keeps the empty picture
        return;
    }
    // The tree refuses a picture whose size is not the one its width and height take.
    assert(picture.size == monoRowBytes(picture.width) * picture.height);
    addLine(f, section, key, fileName);
    f.pictures->push_back({fileName, picture});
}

// The count written for `count` items, and the loss when there are more than the store's
// `limit` (a count's byte holds).
size_t addCount(Former& f, size_t section, const char* key, size_t count, size_t limit,
                const Subject& what) {
    const size_t written = count < limit ? count : limit;
    const size_t line = addLine(f, section, key, std::to_string(written));
    if (count > limit) {
        lose(f, section, line,
             fillMessage(
                 tr("{1} is {2}, more than the 255 a count holds: the last {3} are left out"),
                 {describe(what), std::to_string(count), std::to_string(count - limit)}));
    }
    return written;
}

// True for a byte no note holds: a line break or a zero byte ends the line, ")" the note.
bool endsNote(char c) {
    return c == ')' || c == '\0' || c == '\r' || c == '\n';
}

// The departures of one stored hour into `departures`, with what of them a line cannot say.
// A note that must lose bytes is kept in `cleaned`, which has room for every note of the hour.
void readDepartures(Former& f, const uint8_t*& p, uint8_t count,
                    std::vector<HourDeparture>& departures, std::vector<std::string>& cleaned,
                    std::vector<std::string>& problems) {
    departures.assign(count, HourDeparture{0, nullptr, 0});
    if (cleaned.size() < count) cleaned.resize(count);
    for (uint8_t e = 0; e < count; ++e) {
        HourDeparture& d = departures[e];
        d.minute = *p++;
        const uint8_t flag = *p++;
        if (!flag) continue;
        const uint8_t length = *p++;
        const char* note = reinterpret_cast<const char*>(p);
        p += length;
        if (flag != 1) {
            problems.push_back(
                fillMessage(tr("a departure's note mark is {1} where the converter writes 1"),
                            {std::to_string(flag)}));
        }
        bool clean = true;
        for (uint8_t i = 0; i < length && clean; ++i) clean = !endsNote(note[i]);
        if (!clean) {
            std::string& kept = cleaned[e];
            kept.clear();
            bool closing = false;
            for (uint8_t i = 0; i < length; ++i) {
                closing = closing || note[i] == ')';
                if (!endsNote(note[i])) kept.push_back(note[i]);
            }
            problems.push_back(closing ? tr("a note holds \")\", which ends a note: it is left out")
                                       : tr("a note holds a line break or a zero byte, which no "
                                            "line holds: they are left out"));
            note = kept.data();
            d.noteLength = kept.size();
        } else {
            d.noteLength = length;
        }
        if (!readsBackAlike(f.memo, note, d.noteLength)) {
            problems.push_back(tr("a note holds characters that the reader takes back as others"));
        }
        if (d.noteLength == 0) {
            problems.push_back(
                tr("a departure is marked as having a note but has none; the converter marks it "
                   "as having none"));
            continue;
        }
        d.note = note;
    }
}

// The usual hour, written straight from its stored bytes as a person writes it, into `out`
// (room for the longest hour): every note flagged 1, not empty, holding no byte that ends a
// note and reading back alike, and the line no longer than the reader reads. Returns the line's
// length and steps `p` over the hour, or returns 0 and leaves `p` for the careful way.
size_t plainHourLine(Former& f, const uint8_t*& p, uint8_t count, char* out) {
    const uint8_t* q = p;
    char* const start = out;
    for (uint8_t e = 0; e < count; ++e) {
        const unsigned minute = *q++;
        const uint8_t flag = *q++;
        if (e > 0) *out++ = ' ';
        out = putMinute(out, minute, false);
        if (!flag) continue;
        const uint8_t length = *q++;
        const char* note = reinterpret_cast<const char*>(q);
        q += length;
        if (flag != 1 || length == 0) return 0;
        for (uint8_t i = 0; i < length; ++i) {
            if (endsNote(note[i])) return 0;
        }
        if (!readsBackAlike(f.memo, note, length)) return 0;
        *out++ = '(';
        std::memcpy(out, note, length);
        out += length;
        *out++ = ')';
    }
    const size_t length = static_cast<size_t>(out - start);
    if (length > valueReadLimit) return 0;
    p = q;
    return length;
}

void addHours(Former& f, size_t section, const TimetableNode& timetable, const Subject& what) {
    const uint8_t* p = timetable.hours;
    unsigned previous = 0;
    std::vector<HourDeparture>& departures = f.departures;
    std::string& line = f.line;
    // The longest hour: 255 departures of a three-digit minute, a blank and a note of 255 bytes.
    constexpr size_t longestHour = 255 * (3 + 1 + 2 + 255);
    if (f.plain.size() < longestHour) f.plain.resize(longestHour);
    for (uint8_t h = 0; h < timetable.hourCount; ++h) {
        const unsigned hour = *p++;
        const uint8_t count = *p++;
        if (count > 0 && count <= departuresPerHour && hour > previous &&
            hour <= hoursPerTimetable) {
            if (const size_t length = plainHourLine(f, p, count, &f.plain[0])) {
                addKeyLine(f.sections[section], hourKey(hour), f.plain.data(), length);
                previous = hour;
                continue;
            }
        }
        std::vector<std::string> problems;
        readDepartures(f, p, count, departures, f.cleaned, problems);
        if (count == 0) {
            lose(
                f, section, 0,
                fillMessage(
                    tr("{1}: hour {2} is stored without departures; the reader keeps no such hour"),
                    {describe(what), std::to_string(hour)}));
            continue;
        }
        if (hour < 1 || hour > hoursPerTimetable) {
            lose(f, section, 0,
                 fillMessage(
                     tr("{1}: hour {2} is not one of 01 to 24, the hours a route file holds: its "
                        "departures are left out"),
                     {describe(what), std::to_string(hour)}));
            continue;
        }
        const size_t dropped = writeHourLine(departures, line);
        const size_t at = addLine(f, section, hourKey(hour), line);
        const std::string hourText = std::to_string(hour);
        if (hour <= previous) {
            problems.push_back(fillMessage(
                tr("hour {1} comes after hour {2}, and the reader takes each hour once, in "
                   "increasing order"),
                {hourText, std::to_string(previous)}));
        }
        if (count > departuresPerHour) {
            problems.push_back(
                fillMessage(tr("hour {1} has {2} departures, and the reader keeps the first 60"),
                            {hourText, std::to_string(count)}));
        }
        if (dropped > 0) {
            problems.push_back(
                fillMessage(tr("hour {1}'s line is longer than the 258 bytes the reader reads, "
                               "however it is written: its last {2} notes are left out"),
                            {hourText, std::to_string(dropped)}));
        }
        if (line.size() > valueReadLimit) {
            problems.push_back(
                fillMessage(tr("hour {1}'s line is {2} bytes, and the reader reads the first 258"),
                            {hourText, std::to_string(line.size())}));
        }
        for (const std::string& problem : problems) {
            lose(f, section, at, fillMessage(tr("{1}: {2}"), {describe(what), problem}));
        }
        if (hour > previous) previous = hour;
    }
    // The tree measured the hours against their record: the walk ends where they end.
    assert(p == timetable.hours + timetable.hoursBytes);
}

void addTimetable(Former& f, const TimetableNode& timetable, const std::string& name,
                  size_t nameSection, size_t nameLine, const Subject& what) {
    const std::string header = headerName(name);
    if (header.empty()) {
        if (timetable.hourCount > 0) {
            lose(f, nameSection, nameLine,
                 fillMessage(tr("{1} has no name, so no section of the route file is its own: its "
                                "departures are lost"),
                             {describe(what)}));
        }
        return;
    }
    const size_t section = sectionFor(f, header);
    if (const TimetableNode* earlier = f.owners[section].timetable) {
        if (!sameHours(*earlier, timetable)) {
            lose(f, nameSection, nameLine,
                 fillMessage(
                     tr("{1} reads the section of an earlier timetable {2} (names alike but for "
                        "the case of letters, blanks or a character held twice), whose "
                        "departures differ: its own are lost"),
                     {describe(what), shown(f.sections[section].name)}));
        }
        return;
    }
    f.owners[section].timetable = &timetable;
    addHours(f, section, timetable, what);
}

bool hasContent(const StationNode& station) {
    return !isEmptyPicture(station.map) || !station.timetables.empty() || !station.guides.empty();
}

void addStation(Former& f, const StationNode& station, size_t number, const std::string& name,
                size_t nameLine) {
    const Subject what{nullptr, N_("station"), number, &name, ""};
    const std::string header = headerName(name);
    if (header.empty()) {
        if (hasContent(station)) {
            lose(f, 0, nameLine,
                 fillMessage(
                     tr("{1} has no name, so no section of the route file is its own: its map, "
                        "timetables and guides are lost"),
                     {describe(what)}));
        }
        return;
    }
    const size_t section = sectionFor(f, header);
    if (const StationNode* earlier = f.owners[section].station) {
        if (!sameStation(*earlier, station)) {
            lose(f, 0, nameLine,
                 fillMessage(
                     tr("{1} reads the section of an earlier station {2} (names alike but for the "
                        "case of letters, blanks or a character held twice), whose map, "
                        "timetables or guides differ: its own are lost"),
                     {describe(what), shown(f.sections[section].name)}));
        }
        return;
    }
    f.owners[section].station = &station;
    addPicture(f, section, keyStationMap, station.map, stationPictureName(f.stem, number));
    const size_t timetables =
        addCount(f, section, keyTimetableCount, station.timetables.size(), timetablesPerStation,
                 Subject{&what, N_("count of timetables"), 0, nullptr, ""});
    std::vector<std::pair<std::string, size_t>> names;
    for (size_t t = 0; t < timetables; ++t) {
        size_t line = 0;
        std::string kept = addText(
            f, section, numberedKey(keyTimetableNameFormat, t + 1), station.timetables[t].name,
            Subject{&what, N_("timetable"), t + 1, nullptr, N_("{1}'s name")}, &line);
        names.emplace_back(kept, line);
    }
    const size_t guides =
        addCount(f, section, keyGuideCount, station.guides.size(), guidesPerStation,
                 Subject{&what, N_("count of guides"), 0, nullptr, ""});
    for (size_t g = 0; g < guides; ++g) {
        const GuideNode& guide = station.guides[g];
        addText(f, section, numberedKey(keyGuideNameFormat, g + 1), guide.name,
                Subject{&what, N_("guide"), g + 1, nullptr, N_("{1}'s name")});
        addPicture(f, section, numberedKey(keyGuidePictureFormat, g + 1), guide.picture,
                   guidePictureName(f.stem, number, g + 1));
        addText(f, section, numberedKey(keyGuideTextFormat, g + 1), guide.text,
                Subject{&what, N_("guide"), g + 1, nullptr, N_("{1}'s text")});
    }
    for (size_t t = 0; t < timetables; ++t) {
        addTimetable(f, station.timetables[t], names[t].first, section, names[t].second,
                     Subject{&what, N_("timetable"), t + 1, &names[t].first, ""});
    }
}

}  // namespace

void formRouteFile(const RouteNode& route, const std::string& stem, FaithfulText& memo,
                   RouteFileText& out) {
    out = RouteFileText();
    Former f{memo, stem, {}, {}, {}, {}, &out.pictures, {}, {}, {}, {}};
    const size_t routeSection = sectionFor(f, keyRouteSection);
    addText(f, routeSection, keyRouteName, route.name,
            Subject{nullptr, N_("the route's name"), 0, nullptr, ""});
    addPicture(f, routeSection, keyRouteMap, route.map, routePictureName(stem));
    const size_t stations =
        addCount(f, routeSection, keyStationCount, route.stations.size(), stationsPerRoute,
                 Subject{nullptr, N_("the route's count of stations"), 0, nullptr, ""});
    std::vector<std::pair<std::string, size_t>> names;
    for (size_t s = 0; s < stations; ++s) {
        size_t line = 0;
        std::string kept = addText(
            f, routeSection, numberedKey(keyStationNameFormat, s + 1), route.stations[s].name,
            Subject{nullptr, N_("station"), s + 1, nullptr, N_("{1}'s name")}, &line);
        names.emplace_back(kept, line);
    }
    for (size_t s = 0; s < stations; ++s) {
        addStation(f, route.stations[s], s + 1, names[s].first, names[s].second);
    }

    std::vector<size_t> firstLine;
    out.text = writtenText(f.sections, &firstLine);
    for (const PendingLoss& loss : f.losses) {
        out.losses.push_back({firstLine[loss.section] + loss.line, loss.text});
    }
}
