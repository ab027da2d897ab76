// Extraction from both ends. An input that starts with "PDB\n" is a database as it stands; any
// other input is a recipe for a store (routes, stations, timetables and guides whose names and
// notes collide, differ only in case, hold blanks, quotes, parentheses and any byte, and
// pictures of any size), which is exported first. Either way, a database extracted without a
// named loss converts back, route files in sorted order, to its own bytes; a refused one
// writes nothing, and is the one the dump refuses, for the same reason.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pdb/database_description.h"
#include "export/pdb_writer.h"
#include "extract/extract.h"
#include "import/route_reader.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/seams/recorder.h"

namespace {

namespace fs = std::filesystem;

// The recipe's bytes, one at a time; 0 once they run out.
struct Recipe {
    // Always the next unread byte, with size counting what is left. The two move together in
    // next(), and hours() reads size directly to stop once the recipe is spent.
    const uint8_t* data;
    size_t size;
    // Running out is no error: the rest of the store is built from zeros, so a route begun on an
    // empty recipe is named "s", has an empty picture and no stations.
    uint8_t next() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::string bytes(size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(next()));
        return out;
    }
};

// Names a route file meets at its edges: alike but for case or blanks, quoted, the route's own
// section, empty, parentheses, a character held twice, a lone lead byte, header-like text.
const char* const names[] = {
    "s",   "S",        " s",       "s ",   "\"s\"", "'s'", "",    "\x98H\x90\xFC", "a(b",
    "x)y", "\xEE\xE0", "\xFB\xFC", "\x81", "t",     "01",  "[a]", "a=b",           "\x95\x5C"};

// A byte below 0xF0 picks from the table by remainder, so 20 gives entry 2, " s". From 0xF0 up the
// low four bits are a length: 0xF3 takes the next three bytes as the name, and 0xF0 gives an empty
// one.
std::string name(Recipe& r) {
    const uint8_t pick = r.next();
    if (pick >= 0xF0) return r.bytes(pick & 0x0F);  // any bytes at all
    return names[pick % (sizeof names / sizeof names[0])];
}

CountedString* text(const std::string& bytes) {
    // The length is kept in one byte, so longer input is cut at 255 rather than wrapping round.
    const size_t length = std::min<size_t>(bytes.size(), 255);
    CountedString* s = static_cast<CountedString*>(zeroAlloc(length + 2));
    s->length = static_cast<uint8_t>(length);
    std::memcpy(countedText(s), bytes.data(), length);
    return s;
}

MonoImage* picture(Recipe& r) {
    const uint8_t shape = r.next();
    // A shape divisible by 4 makes the picture empty and reads no bytes for its sides. Otherwise
    // each side takes one byte, and either may still come out as 0 on its own, giving a picture
    // with a width but no rows.
    const uint16_t width = shape % 4 == 0 ? 0 : static_cast<uint16_t>(r.next() % 40);
    const uint16_t height = shape % 4 == 0 ? 0 : static_cast<uint16_t>(r.next() % 5);
    const size_t size = monoRowBytes(width) * height;
    MonoImage* image = static_cast<MonoImage*>(zeroAlloc(sizeof(MonoImage) + size));
    *image = {static_cast<uint16_t>(size), width, height};
    const uint8_t fill = r.next();
    // Only the low byte is kept: fill 250 and shape 3 give 250, 253, 0, 3.
    for (size_t i = 0; i < size; ++i) monoPixels(image)[i] = static_cast<uint8_t>(fill + i * shape);
    return image;
}

// Hours, departures and notes are gathered in vectors first, because the single block that holds
// them can be sized only once all three totals are known.
void hours(Recipe& r, Timetable& t) {
    std::vector<TimetableHour> used;
    std::vector<Departure> departures;
    std::string notes;
    // Each step is at least 1, so hours come out ascending and without duplicates: bytes 4 and
    // then 8 give hours 5 and 6.
    for (unsigned hour = 1 + r.next() % 8; hour <= hoursPerTimetable && r.size > 0;
         hour += 1 + r.next() % 8) {
        // A listed hour has at least one departure. The byte 0xFF asks for 60; any other is
        // followed by a second byte that gives 1 to 6.
        const uint8_t count = r.next() == 0xFF ? 60 : static_cast<uint8_t>(1 + r.next() % 6);
        used.push_back({static_cast<uint8_t>(hour), count});
        for (uint8_t e = 0; e < count; ++e) {
            Departure d{r.next(), 0};
            if (r.next() % 3 == 0) {
                const uint8_t length = r.next() == 0xFF ? 255 : static_cast<uint8_t>(r.next() % 6);
                // The choosing byte is read only when length is above 0. An odd one puts a name in
                // place of the raw bytes, and length then no longer matters.
                std::string note = length > 0 && r.next() % 2 ? name(r) : r.bytes(length);
                note.resize(std::min<size_t>(note.size(), 255));
                d.noteLength = static_cast<uint8_t>(note.size());
                notes += note;
                // An empty note adds no bytes and is not counted, so noteCount agrees with the
                // departures whose noteLength is above 0.
                t.noteCount = static_cast<uint16_t>(t.noteCount + (note.empty() ? 0 : 1));
            }
            departures.push_back(d);
        }
    }
    // Without hours the timetable stays as the caller allocated it, with no block of its own.
    if (used.empty()) return;
    t.hours = static_cast<TimetableHour*>(
        zeroAlloc(timetableBlockBytes(used.size(), departures.size(), notes.size())));
    // The helpers that find the departures and notes are given only t, so the block pointer and
    // the counts are set before anything is copied through them.
    t.hourCount = static_cast<uint8_t>(used.size());
    t.departureCount = static_cast<uint16_t>(departures.size());
    // Sixteen bits would not do: an hour of 60 notes of 255 bytes holds 15300, and five such hours
    // pass 65535.
    t.noteBytes = static_cast<uint32_t>(notes.size());
    std::memcpy(t.hours, used.data(), used.size() * sizeof(TimetableHour));
    std::memcpy(timetableDepartures(t), departures.data(), departures.size() * sizeof(Departure));
    std::memcpy(timetableNotes(t), notes.data(), notes.size());
}

// The order of the reads is the recipe's format; moving one changes the store that every later
// byte of a saved input describes.
Route* route(Recipe& r) {
    Route* route = static_cast<Route*>(zeroAlloc(sizeof(Route)));
    route->name = text(name(r));
    route->map = picture(r);
    route->stationCount = r.next() % 5;
    route->stations = static_cast<Station*>(zeroAlloc(route->stationCount * sizeof(Station)));
    for (uint8_t s = 0; s < route->stationCount; ++s) {
        Station& station = route->stations[s];
        station.name = text(name(r));
        station.map = picture(r);
        station.timetableCount = r.next() % 3;
        station.timetables =
            static_cast<Timetable*>(zeroAlloc(station.timetableCount * sizeof(Timetable)));
        for (uint8_t t = 0; t < station.timetableCount; ++t) {
            station.timetables[t].name = text(name(r));
            hours(r, station.timetables[t]);
        }
        station.guideCount = r.next() % 3;
        station.guides = static_cast<Guide*>(zeroAlloc(station.guideCount * sizeof(Guide)));
        for (uint8_t g = 0; g < station.guideCount; ++g) {
            station.guides[g].name = text(name(r));
            station.guides[g].picture = picture(r);
            station.guides[g].text = text(name(r));
        }
    }
    return route;
}

void fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFolder workspace("extract");
    // A folder "ex" left by the previous input would make a refused database look as if it had
    // written files.
    workspace.clear();
    ReportRecorder recorder{};
    startRecording(recorder);

    std::string database;
    const char rawMark[] = "PDB\n";
    // The mark's array also holds a terminating zero, so just its first four bytes are compared,
    // and only once size allows it.
    if (size >= 4 && std::memcmp(data, rawMark, 4) == 0) {
        database.assign(reinterpret_cast<const char*>(data) + 4, size - 4);
    } else {
        Recipe recipe{data, size};
        const int routes = 1 + recipe.next() % 3;
        for (int i = 0; i < routes; ++i) {
            if (!registryAdd(route(recipe))) fail("the store is full");
        }
        if (!exportDatabase(workspace.folder.c_str())) fail("the store does not export");
        // The store must be empty before the extracted files are imported below, or the second
        // export would hold the original routes as well.
        registryReleaseAll();
        database = readFuzzFile(workspace.file("StavoraDB.PDB"));
    }

    ExtractResult result;
    const ExtractOutcome outcome =
        extractDatabase(reinterpret_cast<const uint8_t*>(database.data()), database.size(),
                        "StavoraDB.PDB", workspace.file("ex"), result);
    // The target folder is the run's own, so a failure to write counts as a failure whatever the
    // input was.
    if (outcome == ExtractOutcome::notWritten) fail(result.error.c_str());
    // Extraction refuses what the dump refuses, and nothing else.
    std::string text, error;
    const bool described = describeDatabase(reinterpret_cast<const uint8_t*>(database.data()),
                                            database.size(), text, error);
    if (described != (outcome != ExtractOutcome::refused)) fail("extraction and dump disagree");
    if (!described && error != result.error) fail("extraction and dump refuse for other reasons");
    if (outcome == ExtractOutcome::refused && fs::exists(workspace.file("ex"))) {
        fail("a refused database wrote files");
    }
    // Other outcomes skip the round trip, since a database extracted with a named loss need not
    // convert back to the same bytes.
    if (outcome == ExtractOutcome::written) {
        if (!result.warnings.empty()) fail("written whole, yet with warnings");
        std::vector<std::string> routeFiles;
        for (const auto& entry : fs::directory_iterator(workspace.file("ex"))) {
            if (entry.path().extension() == ".tdf") routeFiles.push_back(entry.path().string());
        }
        // Directory iteration has no set order, while the order of import decides the order of
        // routes in the store.
        std::sort(routeFiles.begin(), routeFiles.end());
        for (const std::string& path : routeFiles) {
            if (!importRouteFile(path.c_str())) fail("an extracted route file does not import");
        }
        fs::create_directories(workspace.file("back"));
        if (!exportDatabase(workspace.file("back").c_str())) fail("the route files do not export");
        registryReleaseAll();
        if (readFuzzFile(workspace.file("back/StavoraDB.PDB")) != database) {
            fail("extracted without a named loss, but converted to another database");
        }
    }
    stopRecording(recorder);
    registryReleaseAll();
    // Each input has to end with no live blocks, so a leak shows up on the input that caused it.
    if (liveBlockCount() != 0) fail("blocks of the store were left");
    return 0;
}
