/*
 * Picks the texts that name things in a feed and brings them into the form a route file can hold.
 * stationName, endName and routeName return the feed's UTF-8; cp932Name converts such a text and
 * reports what it loses, and uniqueName then works on the converted bytes. findEnds runs once per
 * route, before usualEnd, because it fills the shared list of ends that departures index.
 * noteNamed adds to the route's notes and to the shared index that finds them again.
 */
#include "gtfs/route_names.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "cp932/characters.h"
#include "log/language.h"
#include "store/route.h"
#include "text/cp932_text.h"

std::string cp932Name(const std::string& utf8, const std::string& what, const std::string& file,
                      std::vector<FeedProblem>& warnings) {
    std::string clean = utf8;
    for (char& c : clean) {
        // Without the cast, a signed char would make the bytes of multi-byte UTF-8 characters
        // negative, hence below 0x20, and blank them.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    const auto blankAt = [&](size_t at) {
        return clean.compare(at, 1, " ") == 0 || clean.compare(at, 3, "\xE3\x80\x80") == 0;
    };
    while (!clean.empty() && blankAt(0)) clean.erase(0, clean[0] == ' ' ? 1 : 3);
    for (;;) {
        if (!clean.empty() && clean.back() == ' ') {
            clean.pop_back();
        } else if (clean.size() >= 3 && blankAt(clean.size() - 3)) {
            clean.resize(clean.size() - 3);
        } else {
            break;
        }
    }
    Cp932Text converted = utf8ToCp932(clean);
    std::string out = std::move(converted.bytes);
    std::string lacking;
    for (const uint32_t l : converted.lacking) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(l));
        lacking += (lacking.empty() ? "" : ", ") + std::string(code);
    }
    if (!lacking.empty()) {
        warnings.push_back({file, 0, 0,
                            fillMessage(tr("{1} \"{2}\": {3} has no form in code page 932 and is "
                                           "written as \"?\""),
                                        {what, utf8, lacking})});
    }
    // The limit counts converted bytes: 100 kanji take 300 bytes in UTF-8 but 200 here, so they
    // are not cut.
    if (out.size() > textMaxBytes) {
        out.resize(characterPrefix(out.data(), out.size(), textMaxBytes));
        warnings.push_back(
            {file, 0, 0,
             fillMessage(tr("{1} \"{2}\" is longer than 255 bytes in code page 932 and is cut"),
                         {what, utf8})});
    }
    return out;
}

std::string uniqueName(const std::string& name, std::vector<std::string>& taken) {
    const auto isTaken = [&](const std::string& n) {
        for (const std::string& t : taken) {
            if (sameNameIgnoringCase(t.data(), t.size(), n.data(), n.size())) return true;
        }
        return false;
    };
    std::string out = name;
    for (int n = 2; isTaken(out); ++n) {
        // The suffix goes onto `name`, not onto the previous try: "A" becomes "A 2", then "A 3".
        // The name is shortened first so that the whole still fits, to 253 bytes at most for " 2".
        const std::string suffix = " " + std::to_string(n);
        out = name.substr(0,
                          characterPrefix(name.data(), name.size(), textMaxBytes - suffix.size())) +
              suffix;
    }
    taken.push_back(out);
    return out;
}

std::string stationName(const FeedStop& stop) {
    return stop.name.empty() ? stop.id : stop.name;
}

// Without a headsign the trip must have a stop; formRoutes passes on trips of two or more.
std::string endName(const Feed& feed, const Trip& trip) {
    const std::string& headsign = feed.tripTexts[feed.trips[trip.index].headsign];
    return headsign.empty() ? stationName(feed.stations[trip.stops.back().station]) : headsign;
}

std::string routeName(const FeedRoute& route) {
    if (route.shortName.empty() && route.longName.empty()) return route.id;
    if (route.shortName.empty() || route.shortName == route.longName) return route.longName;
    if (route.longName.empty()) return route.shortName;
    return route.shortName + " " + route.longName;
}

std::string noteText(const std::string& cp932) {
    std::string out;
    for (size_t i = 0; i < cp932.size(); i += characterLength(cp932.data(), i, cp932.size())) {
        if (cp932[i] == '(') {
            out += "\x81\x69";
        } else if (cp932[i] == ')') {
            out += "\x81\x6A";
        } else {
            out.append(cp932, i, characterLength(cp932.data(), i, cp932.size()));
        }
    }
    return out;
}

void findEnds(RouteForming& f) {
    std::map<std::string, uint32_t> byName;
    for (const Trip& trip : f.trips) {
        std::string name = endName(f.feed, trip);
        // For a new name the stored index is the one the end pushed next will take; for a known
        // name emplace changes nothing and gives the old index. The map has its own copy, so
        // `name` can be moved afterwards.
        const auto found = byName.emplace(name, static_cast<uint32_t>(f.ends.size()));
        if (found.second) f.ends.push_back({std::move(name)});
        End& end = f.ends[found.first->second];
        end.reach = std::max(end.reach, trip.stops.size());
        f.tripEnds.push_back(found.first->second);
    }
}

uint32_t usualEnd(RouteForming& f, const std::vector<StopDeparture>& departures) {
    // `count` is scratch space: it must be zero on entry, and the last loop zeroes it again for
    // the next timetable. No departures give UINT32_MAX.
    for (const StopDeparture& d : departures) ++f.ends[d.end].count;
    uint32_t usual = UINT32_MAX;
    for (const StopDeparture& d : departures) {
        const End& e = f.ends[d.end];
        if (usual == UINT32_MAX) {
            usual = d.end;
            continue;
        }
        const End& u = f.ends[usual];
        // With 5 departures each, an end reached by 12 stops beats one reached by 10. Names differ
        // between ends, so no tie is left for the order of departures to settle.
        if (std::make_tuple(e.count, e.reach) > std::make_tuple(u.count, u.reach) ||
            (e.count == u.count && e.reach == u.reach && e.name < u.name)) {
            usual = d.end;
        }
    }
    for (const StopDeparture& d : departures) f.ends[d.end].count = 0;
    return usual;
}

uint32_t noteNamed(RouteForming& f, LineRoute& route, const std::string& shownName,
                   const std::string& utf8) {
    auto found = f.noteIndex.find(utf8);
    if (found == f.noteIndex.end()) {
        const std::string name = cp932Name(
            utf8, fillMessage(tr("the note of \"{1}\""), {shownName}), f.file, f.warnings);
        // The route's notes start with an empty one at index 0, meaning none, so the first real
        // note gets 1. A repeated text skips this branch, and its conversion losses are told once.
        route.notes.push_back(noteText(name));
        found = f.noteIndex.emplace(utf8, route.notes.size() - 1).first;
    }
    return found->second;
}

std::string headwayText(int32_t seconds) {
    if (seconds < 60) return "約" + std::to_string(seconds) + "秒毎";
    // Adding 30 rounds to the nearest minute: 89 seconds give 1, 90 give 2.
    return "約" + std::to_string((seconds + 30) / 60) + "分毎";
}
