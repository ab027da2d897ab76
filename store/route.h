// The in-memory records of imported route files, and the registry that owns them. Every record
// and array is one zero-filled block from zeroAlloc, owned by the record that points to it.
// The store keeps only what a route file holds: a timetable is one block sized to its hours,
// departures and notes, not fixed slots of 24 hours x 60 departures x a note field each, which
// would make a typical line 43.6 MiB and a full store more than a 32-bit program can address.
#pragma once

#include <cstddef>
#include <cstdint>

// The most the store holds, each in the size of its field; the import keeps no more, and what
// writes route files writes no more (docs/route-files.md, Limits).
constexpr size_t textMaxBytes = 255;          // a name or a text: its length is one byte
constexpr size_t noteMaxBytes = 255;          // a note's length is one byte in the database
constexpr size_t departuresPerHour = 60;      // further departures on an hour line are dropped
constexpr size_t hoursPerTimetable = 24;      // hour keys "01" to "24"
constexpr size_t stationsPerRoute = 255;      // a route's count of stations is one byte
constexpr size_t timetablesPerStation = 255;  // a station's count of timetables is one byte
constexpr size_t guidesPerStation = 255;      // a station's count of guides is one byte
constexpr uint16_t registryCapacity = 100;    // routes: the import refuses the next

// A text of 0 to 255 bytes: a length byte, the bytes, and a zero that is never exported. It is a
// block of length + 2 bytes; read it through countedLength and countedText.
struct CountedString {
    uint8_t length;
};

inline uint8_t countedLength(const CountedString* s) {
    return s->length;
}
inline const char* countedText(const CountedString* s) {
    return reinterpret_cast<const char*>(s) + 1;
}
inline char* countedText(CountedString* s) {
    return reinterpret_cast<char*>(s) + 1;
}

// A one-bit-per-pixel picture: a six-byte header, then `size` bytes of rows, top row first, each
// 2 * ceil(width / 16) bytes, leftmost pixel in the most significant bit; a set bit is black.
// All three fields 0 and no data is the empty picture (one that could not be found).
struct MonoImage {
    uint16_t size;
    uint16_t width;
    uint16_t height;
};
static_assert(sizeof(MonoImage) == 6, "the picture header is six bytes");

// Bytes of one row of a picture `width` pixels wide: rows are padded to whole 16-bit words.
inline uint64_t monoRowBytes(uint64_t width) {
    return 2 * ((width + 15) / 16);
}

inline const uint8_t* monoPixels(const MonoImage* image) {
    return reinterpret_cast<const uint8_t*>(image) + sizeof(MonoImage);
}
inline uint8_t* monoPixels(MonoImage* image) {
    return reinterpret_cast<uint8_t*>(image) + sizeof(MonoImage);
}

// One used hour of a timetable and how many departures it has (1 to 60).
struct TimetableHour {
    uint8_t hour;  // 1 to 24
    uint8_t departureCount;
};

// One departure: its minute as written (the low 8 bits) and its note's length, 0 for none.
struct Departure {
    uint8_t minute;
    uint8_t noteLength;
};

// A timetable holds only what its route file has: one block, `hours`, laid out as
//   TimetableHour [hourCount]        the used hours, in increasing order
//   Departure     [departureCount]   every hour's departures, hour after hour
//   char          [noteBytes]        the notes, back to back in departure order
// and null when no hour is used. The counts live in the timetable, so that its record's size
// follows from them alone.
struct Timetable {
    CountedString* name;
    TimetableHour* hours;
    uint32_t noteBytes;
    uint16_t departureCount;  // all hours together: at most 24 x 60
    uint16_t noteCount;       // departures with a note
    uint8_t hourCount;
    uint32_t recordIndex;
};

inline size_t timetableBlockBytes(size_t hourCount, size_t departureCount, size_t noteBytes) {
    return hourCount * sizeof(TimetableHour) + departureCount * sizeof(Departure) + noteBytes;
}
inline const Departure* timetableDepartures(const Timetable& t) {
    return reinterpret_cast<const Departure*>(t.hours + t.hourCount);
}
inline Departure* timetableDepartures(Timetable& t) {
    return reinterpret_cast<Departure*>(t.hours + t.hourCount);
}
inline const char* timetableNotes(const Timetable& t) {
    return reinterpret_cast<const char*>(timetableDepartures(t) + t.departureCount);
}
inline char* timetableNotes(Timetable& t) {
    return reinterpret_cast<char*>(timetableDepartures(t) + t.departureCount);
}
static_assert(sizeof(TimetableHour) == 2 && sizeof(Departure) == 2,
              "the hour block is made of bytes and needs no alignment");

// Walks a timetable's departures in order, hour by hour, with each one's note:
//   forEachDeparture(t, [](const TimetableHour& hour, const Departure& d, const char* note) {})
template <class Visit>
void forEachDeparture(const Timetable& t, Visit visit) {
    const Departure* departure = timetableDepartures(t);
    const char* note = timetableNotes(t);
    for (uint8_t h = 0; h < t.hourCount; ++h) {
        for (uint8_t e = 0; e < t.hours[h].departureCount; ++e, ++departure) {
            visit(t.hours[h], *departure, note);
            note += departure->noteLength;
        }
    }
}

struct Guide {
    CountedString* name;
    MonoImage* picture;
    CountedString* text;
    uint32_t recordIndex;
};

struct Station {
    CountedString* name;
    MonoImage* map;
    uint8_t timetableCount;
    Timetable* timetables;
    uint8_t guideCount;
    Guide* guides;
    uint32_t recordIndex;
};

struct Route {
    CountedString* name;
    MonoImage* map;
    uint8_t stationCount;
    Station* stations;
    uint32_t recordIndex;
};

struct RouteRegistry {
    Route* routes[registryCapacity];
    uint16_t count;
};

// Empties the registry without releasing anything (the store starts empty).
void registryClear();
// Stores the route at the end and takes ownership; false when the registry is full, the route
// staying with the caller (who tells the user).
bool registryAdd(Route* route);
// Takes back the route stored last, which returns to the caller; null when the registry is
// empty. For an import whose outcome could not be reported: it must not stay half done.
Route* registryTakeLast();
uint16_t registryCount();
// The route at `index`, or null beyond the stored routes.
Route* routeAt(size_t index);
// Releases every stored route in index order and empties the registry.
void registryReleaseAll();
// Records an export writes besides its directory. Counted in 32 bits, so it never wraps: the
// database's 16-bit count is narrowed from it once the store is known to fit.
uint32_t totalRecordCount();

// Releases a route and everything below it; safe on a partly built route, since unfilled parts
// are null pointers and zero counts. Sets the pointer to null.
void releaseRoute(Route*& route);
// The steps releaseRoute takes for one station array, usable on a partly filled one.
void releaseStations(Station*& stations, size_t count);
