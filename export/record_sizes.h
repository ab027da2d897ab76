// The size of each record the export writes, in bytes: what the database holds of a route, a
// station, a timetable or a guide. `stavora check` asks them too, to warn of records the
// handheld cannot take before any database is written.
#pragma once

#include <cstdint>

#include "store/route.h"

inline uint32_t textSize(const CountedString* s) {
    return 1u + countedLength(s);
}
inline uint32_t pictureSize(const MonoImage* image) {
    return 6u + image->size;
}

inline uint32_t directorySize() {
    return 2u + 2u * registryCount();
}

inline uint32_t recordSize(const Route& route) {
    return textSize(route.name) + 2 + 2u * route.stationCount + pictureSize(route.map);
}

inline uint32_t recordSize(const Station& station) {
    return textSize(station.name) + 2 + 2u * station.timetableCount + 2 + 2u * station.guideCount +
           pictureSize(station.map);
}

// Name, hour count; per hour its number and departure count; per departure its minute and note
// flag; per note its length byte and bytes.
inline uint32_t recordSize(const Timetable& timetable) {
    return textSize(timetable.name) + 1 + 2u * timetable.hourCount + 2u * timetable.departureCount +
           timetable.noteCount + timetable.noteBytes;
}

inline uint32_t recordSize(const Guide& guide) {
    return textSize(guide.name) + pictureSize(guide.picture) + textSize(guide.text);
}
