#include "import/route_reader.h"

#include <cstring>
#include <new>

#include "import/hour_line.h"
#include "import/route_keys.h"
#include "import/value_readers.h"
#include "log/report.h"
#include "log/texts.h"
#include "platform/memory.h"
#include "profile/profile.h"

namespace {

// A key name formed from a format and an item number.
struct KeyName {
    char text[64];
};

// Formats a key name from one of the route file's formats: a single "%0Nd" (N of 1 to 9) among
// literal bytes. Done by hand: a route makes thousands of look-ups, each with its key formed.
KeyName keyName(const char* format, unsigned number) {
    KeyName key;
    size_t n = 0;
    for (const char* f = format; *f && n + 1 < sizeof key.text; ++f) {
        if (f[0] != '%' || f[1] != '0' || f[2] < '1' || f[2] > '9' || f[3] != 'd') {
            key.text[n++] = *f;
            continue;
        }
        char digits[10];
        int width = f[2] - '0', count = 0;
        for (unsigned v = number; v > 0 || count < width; v /= 10) {
            digits[count++] = static_cast<char>('0' + v % 10);
            if (count == sizeof digits) break;
        }
        while (count > 0 && n + 1 < sizeof key.text) key.text[n++] = digits[--count];
        f += 3;
    }
    key.text[n] = '\0';
    return key;
}

uint8_t readCount(RouteFile& file, const char* section, const char* key) {
    return static_cast<uint8_t>(routeInt(file, section, key));  // low 8 bits
}

template <class T>
bool allocateArray(T*& array, size_t count) {
    array = static_cast<T*>(zeroAlloc(count * sizeof(T)));
    return array != nullptr;
}

// Parses the 24 hour lines into scratch space, then moves what they hold into one block sized
// for it. False when memory runs out.
bool readHours(RouteFile& file, Timetable& timetable) {
    // Every timetable looks up the same 24 keys, formed once.
    static const struct HourKeys {
        KeyName names[hoursPerTimetable];
        HourKeys() {
            for (unsigned h = 1; h <= hoursPerTimetable; ++h)
                names[h - 1] = keyName(keyHourFormat, h);
        }
    } hourKeys;
    const char* section = countedText(timetable.name);
    ParsedHour parsed[hoursPerTimetable];
    uint8_t hourOf[hoursPerTimetable];
    size_t used = 0, departures = 0, notes = 0, noted = 0;
    for (unsigned h = 1; h <= hoursPerTimetable; ++h) {
        char line[profileBufferSize];
        routeString(file, section, hourKeys.names[h - 1].text, line);
        ParsedHour& hour = parsed[used];
        parseHourLine(line, hour);
        if (hour.departureCount == 0) continue;
        hourOf[used++] = static_cast<uint8_t>(h);
        departures += hour.departureCount;
        notes += hour.noteBytes;
        noted += hour.noteCount;
    }
    if (used == 0) return true;
    void* block = zeroAlloc(timetableBlockBytes(used, departures, notes));
    if (!block) return false;
    timetable.hours = static_cast<TimetableHour*>(block);
    timetable.hourCount = static_cast<uint8_t>(used);
    timetable.departureCount = static_cast<uint16_t>(departures);
    timetable.noteCount = static_cast<uint16_t>(noted);
    timetable.noteBytes = static_cast<uint32_t>(notes);
    Departure* departure = timetableDepartures(timetable);
    char* note = timetableNotes(timetable);
    for (size_t h = 0; h < used; ++h) {
        const ParsedHour& hour = parsed[h];
        timetable.hours[h] = {hourOf[h], hour.departureCount};
        std::memcpy(departure, hour.departures, hour.departureCount * sizeof(Departure));
        departure += hour.departureCount;
        std::memcpy(note, hour.notes, hour.noteBytes);
        note += hour.noteBytes;
    }
    return true;
}

bool readStation(RouteFile& file, Station& station) {
    const char* section = countedText(station.name);
    if (!readMonoImage(section, keyStationMap, station.map, file)) return false;
    station.timetableCount = readCount(file, section, keyTimetableCount);
    if (!allocateArray(station.timetables, station.timetableCount)) return false;
    for (unsigned k = 1; k <= station.timetableCount; ++k) {
        Timetable& timetable = station.timetables[k - 1];
        if (!readCountedString(section, keyName(keyTimetableNameFormat, k).text, timetable.name,
                               file)) {
            return false;
        }
        if (!readHours(file, timetable)) return false;
    }
    station.guideCount = readCount(file, section, keyGuideCount);
    if (!allocateArray(station.guides, station.guideCount)) return false;
    for (unsigned k = 1; k <= station.guideCount; ++k) {
        Guide& guide = station.guides[k - 1];
        if (!readCountedString(section, keyName(keyGuideNameFormat, k).text, guide.name, file) ||
            !readMonoImage(section, keyName(keyGuidePictureFormat, k).text, guide.picture, file) ||
            !readCountedString(section, keyName(keyGuideTextFormat, k).text, guide.text, file)) {
            return false;
        }
    }
    return true;
}

bool readRouteInto(RouteFile& file, Route& route) {
    if (!readCountedString(keyRouteSection, keyRouteName, route.name, file) ||
        !readMonoImage(keyRouteSection, keyRouteMap, route.map, file)) {
        return false;
    }
    route.stationCount = readCount(file, keyRouteSection, keyStationCount);
    if (!allocateArray(route.stations, route.stationCount)) return false;
    for (unsigned i = 1; i <= route.stationCount; ++i) {
        Station& station = route.stations[i - 1];
        if (!readCountedString(keyRouteSection, keyName(keyStationNameFormat, i).text, station.name,
                               file) ||
            !readStation(file, station)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Route* readRoute(RouteFile& file) {
    Route* route = static_cast<Route*>(zeroAlloc(sizeof(Route)));
    bool ok = route != nullptr;
    try {
        ok = ok && readRouteInto(file, *route);
    } catch (...) {
        ok = false;
    }
    if (ok) return route;
    // Released before the notice: a sink out of memory throws from it.
    releaseRoute(route);
    showNotice(noticeCannotImport, NoticeKind::warning);
    return nullptr;
}

namespace {

// Reports an import that did not happen. The sink may run out of memory even for this; it then
// keeps what it could take, and nothing further can be told.
bool importFailed(const char* path, bool withNotice) {
    try {
        if (withNotice) showNotice(noticeCannotImport, NoticeKind::warning);
        addLogRow(path, textImport, textFailure);
    } catch (...) {
    }
    return false;
}

}  // namespace

bool importRouteFile(const char* path) {
    ProfileSource* profile = nullptr;
    Route* route = nullptr;
    bool registered = false;
    try {
        profile = profileOpen(path);
        // An unreadable route file is not imported as an empty route.
        if (!profile) return importFailed(path, true);
        RouteFile file{path, profile, {}, nullptr};
        route = readRoute(file);
        profileClose(profile);
        profile = nullptr;
        if (!route) return importFailed(path, false);
        registered = registryAdd(route);
        if (!registered) {
            showNotice(noticeRegistryFull, NoticeKind::warning);
            releaseRoute(route);
            return importFailed(path, false);
        }
        showNotice(noticeImportDone, NoticeKind::information);
        addLogRow(path, textImport, textSuccess);
        return true;
    } catch (...) {
        // A row or notice the sink could not take (its memory ran out): the import did not
        // happen, so the route leaves the store again and the user is told it failed. Nothing
        // thrown reaches the front end.
        profileClose(profile);
        if (registered) registryTakeLast();
        releaseRoute(route);
        return importFailed(path, true);
    }
}
