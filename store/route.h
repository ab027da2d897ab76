// The in-memory records of imported route files, and the registry that owns them. Every record
// and array is one zero-filled block from zeroAlloc, owned by the record that points to it.
#pragma once

#include <cstddef>
#include <cstdint>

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

inline const uint8_t* monoPixels(const MonoImage* image) {
    return reinterpret_cast<const uint8_t*>(image) + sizeof(MonoImage);
}
inline uint8_t* monoPixels(MonoImage* image) {
    return reinterpret_cast<uint8_t*>(image) + sizeof(MonoImage);
}

constexpr size_t noteFieldBytes = 260;
constexpr size_t entriesPerHour = 60;
constexpr size_t hoursPerTimetable = 24;

struct TimeEntry {
    uint8_t minute;
    uint8_t hasNote;
    char note[noteFieldBytes];  // zero-terminated
};

struct HourSlot {
    uint8_t hour;  // 1 to 24
    uint8_t entryCount;
    TimeEntry entries[entriesPerHour];
};

struct Timetable {
    CountedString* name;
    uint8_t hourCount;
    HourSlot hours[hoursPerTimetable];  // the non-empty hours, in increasing order
    uint32_t recordIndex;
};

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

constexpr uint16_t registryCapacity = 100;

struct RouteRegistry {
    Route* routes[registryCapacity];
    uint16_t count;
};

// Empties the registry without releasing anything (the store starts empty).
void registryClear();
// Stores the route at the end and takes ownership; when the registry is full, shows the notice
// and returns false, the route staying with the caller.
bool registryAdd(Route* route);
// Takes back the route stored last, which returns to the caller; null when the registry is
// empty. For an import whose outcome could not be reported: it must not stay half done.
Route* registryTakeLast();
uint16_t registryCount();
// The route at `index`, or null beyond the stored routes.
Route* routeAt(size_t index);
// Releases every stored route in index order and empties the registry.
void registryReleaseAll();
// Records an export writes besides its directory, summed in 16 bits as the header holds it.
uint16_t totalRecordCount();
// The same count without wrapping, for telling whether the store fits a database at all.
uint32_t totalRecordCountWide();

// Releases a route and everything below it; safe on a partly built route, since unfilled parts
// are null pointers and zero counts. Sets the pointer to null.
void releaseRoute(Route*& route);
// The steps releaseRoute takes for one station array, usable on a partly filled one.
void releaseStations(Station*& stations, size_t count);
