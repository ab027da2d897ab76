/*
 * Prepares route bundles for benchmarks, counts the reports made meanwhile and measures routes.
 * prepareBundleSet turns a fixed list of plans into bundles with expected figures, and
 * routeMatchesBundle compares a route with them. routeBlockBytes and routeChecksum walk the same
 * tree of stations, timetables and guides for its size and its contents. The counting sink works
 * through one file-level pointer, so only one CountingSink is active at a time, and it must
 * outlive its installation.
 */
#include "bench/bench_support.h"

#include <cstdio>
#include <cstring>

#include "log/report.h"

namespace {

// The callbacks dereference this without a check. It is therefore set before the sink is installed
// and cleared only after the sink has been removed.
CountingSink* counting = nullptr;

void countRow(void*, const char* name, const char* operation, const char* result) {
    ++counting->rows;
    counting->lastRowName = name;
    counting->lastRowOperation = operation;
    counting->lastRowResult = result;
}

void countNotice(void*, const char* text, NoticeKind) {
    ++counting->notices;
    counting->lastNotice = text;
}

const ReportSink countingSink{countRow, countNotice, nullptr};

// A null text counts 0 bytes, but an empty one still counts 2; a text of 5 bytes counts 7.
uint64_t textBlock(const CountedString* s) {
    return s ? countedLength(s) + 2u : 0;
}
uint64_t pictureBlock(const MonoImage* image) {
    return image ? sizeof(MonoImage) + image->size : 0;
}

// Each byte is xored in before the multiplication, so the result depends on the order of the
// bytes. The unsigned product wraps modulo 2^64 by definition.
struct Checksum {
    uint64_t value = 1469598103934665603ull;
    void add(const void* data, size_t length) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < length; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
    }
    // Smaller integers are widened to unsigned first, so each number contributes sizeof(unsigned)
    // bytes, in the machine's own byte order.
    void add(unsigned number) { add(&number, sizeof number); }
    void text(const CountedString* s) { add(countedText(s), countedLength(s)); }
    void picture(const MonoImage* image) {
        add(image->width);
        add(image->height);
        add(monoPixels(image), image->size);
    }
};

}  // namespace

std::vector<BundlePlan> benchBundlePlans() {
    std::vector<BundlePlan> plans;
    plans.push_back({"typical", "typical", "typical", typicalShape(), 1});
    plans.push_back({"large", "large", "large", shapeWithStations(255), 2});
    plans.push_back({"scale15", "scale15", "scale15", shapeWithStations(15), 3});
    plans.push_back({"scale60", "scale60", "scale60", shapeWithStations(60), 4});
    plans.push_back({"scale240", "scale240", "scale240", shapeWithStations(240), 5});
    // The store plans share one folder and differ in stem, for example store007 for i = 7. Their
    // seeds start at 101, clear of the seeds 1 to 5 used above.
    for (int i = 1; i <= fullStoreLines; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "store%03d", i);
        plans.push_back({name, "store", name, typicalShape(), 100u + static_cast<uint32_t>(i)});
    }
    return plans;
}

// plans and bundles run in parallel: entry i of one belongs to entry i of the other. The returned
// pointer leads into the vector and is good only until the set is prepared again.
const RouteBundle* BundleSet::find(const std::string& name) const {
    for (size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].name == name) return &bundles[i];
    }
    return nullptr;
}

// Refills the set from scratch. On failure it returns false and leaves the entries completed so
// far in the set.
bool prepareBundleSet(const std::string& root, char separator, bool writeFiles, int storeLines,
                      BundleSet* set) {
    set->root = root;
    set->plans.clear();
    set->bundles.clear();
    if (writeFiles && !makeFolder(root)) return false;
    int lines = 0;
    for (const BundlePlan& plan : benchBundlePlans()) {
        // The counter advances only for store plans, so storeLines limits those alone: 10 keeps
        // store001 to store010, and 0 keeps none. The other five plans are always prepared.
        if (plan.folder == "store" && ++lines > storeLines) continue;
        std::string folder = root + separator + plan.folder;
        if (writeFiles && !makeFolder(folder)) return false;
        RouteBundle bundle;
        if (!writeRouteBundle(folder, separator, plan.stem, plan.shape, plan.seed, writeFiles,
                              &bundle)) {
            return false;
        }
        set->plans.push_back(plan);
        set->bundles.push_back(bundle);
    }
    return true;
}

void installCountingSink(CountingSink* counts) {
    counting = counts;
    setReportSink(&countingSink);
}

void removeCountingSink() {
    setReportSink(nullptr);
    counting = nullptr;
}

// Empty names, guide texts and pictures are rejected one by one, because the totals compared at
// the end would not reveal them. The picture pointers are read without a null check.
bool routeMatchesBundle(const Route* route, const RouteBundle& bundle) {
    if (!route || route->stationCount != bundle.stations || countedLength(route->name) == 0 ||
        route->map->size == 0) {
        return false;
    }
    uint32_t timetables = 0, guides = 0, hourSlots = 0, entries = 0;
    // The eight-bit index suffices for counts up to 255: with 255 stations it stops at 255 and
    // does not wrap.
    for (uint8_t s = 0; s < route->stationCount; ++s) {
        const Station& station = route->stations[s];
        if (countedLength(station.name) == 0 || station.map->size == 0) return false;
        for (uint8_t t = 0; t < station.timetableCount; ++t) {
            const Timetable& timetable = station.timetables[t];
            hourSlots += timetable.hourCount;
            entries += timetable.departureCount;
        }
        for (uint8_t g = 0; g < station.guideCount; ++g) {
            const Guide& guide = station.guides[g];
            if (countedLength(guide.name) == 0 || countedLength(guide.text) == 0 ||
                guide.picture->size == 0) {
                return false;
            }
        }
        timetables += station.timetableCount;
        guides += station.guideCount;
    }
    // Only sums over the whole route are compared, so stations with 2 and 4 timetables count the
    // same as two with 3 each.
    return timetables == bundle.timetables && guides == bundle.guides &&
           hourSlots == bundle.hourSlots && entries == bundle.entries;
}

// Adds up the sizes of the records and their data, without any overhead of the allocator. Null
// texts and pictures add nothing, but the route itself must not be null.
uint64_t routeBlockBytes(const Route* route) {
    uint64_t total = sizeof(Route) + textBlock(route->name) + pictureBlock(route->map) +
                     uint64_t{route->stationCount} * sizeof(Station);
    for (uint8_t s = 0; s < route->stationCount; ++s) {
        const Station& station = route->stations[s];
        total += textBlock(station.name) + pictureBlock(station.map);
        total += uint64_t{station.timetableCount} * sizeof(Timetable);
        total += uint64_t{station.guideCount} * sizeof(Guide);
        for (uint8_t t = 0; t < station.timetableCount; ++t) {
            const Timetable& timetable = station.timetables[t];
            total += textBlock(timetable.name);
            // This adds what belongs to the hours, departures and notes; the Timetable record
            // itself was counted with its station above.
            total += timetableBlockBytes(timetable.hourCount, timetable.departureCount,
                                         timetable.noteBytes);
        }
        for (uint8_t g = 0; g < station.guideCount; ++g) {
            const Guide& guide = station.guides[g];
            total += textBlock(guide.name) + pictureBlock(guide.picture) + textBlock(guide.text);
        }
    }
    return total;
}

// Feeds in contents and never addresses, so equal routes give equal sums wherever they lie in
// memory. The order of the walk is part of the result: moving a step changes the value.
uint64_t routeChecksum(const Route* route) {
    Checksum sum;
    sum.text(route->name);
    sum.picture(route->map);
    for (uint8_t s = 0; s < route->stationCount; ++s) {
        const Station& station = route->stations[s];
        sum.text(station.name);
        sum.picture(station.map);
        for (uint8_t t = 0; t < station.timetableCount; ++t) {
            const Timetable& timetable = station.timetables[t];
            sum.text(timetable.name);
            forEachDeparture(timetable, [&](const TimetableHour& hour, const Departure& departure,
                                            const char* note) {
                sum.add(hour.hour);
                sum.add(departure.minute);
                sum.add(note, departure.noteLength);
            });
        }
        for (uint8_t g = 0; g < station.guideCount; ++g) {
            sum.text(station.guides[g].name);
            sum.picture(station.guides[g].picture);
            sum.text(station.guides[g].text);
        }
    }
    return sum.value;
}

std::string recordSizesJson() {
    char text[512];
    // The casts match %u, since size_t is wider than unsigned on 64-bit systems.
    std::snprintf(text, sizeof text,
                  "{\"pointer\": %u, \"Departure\": %u, \"TimetableHour\": %u, "
                  "\"Timetable\": %u, \"Guide\": %u, \"Station\": %u, \"Route\": %u}",
                  static_cast<unsigned>(sizeof(void*)), static_cast<unsigned>(sizeof(Departure)),
                  static_cast<unsigned>(sizeof(TimetableHour)),
                  static_cast<unsigned>(sizeof(Timetable)), static_cast<unsigned>(sizeof(Guide)),
                  static_cast<unsigned>(sizeof(Station)), static_cast<unsigned>(sizeof(Route)));
    return text;
}

// Removes the first matching argument from argv and lowers the caller's argc, so later parsing
// does not meet it. For the name "lines", --lines=12 returns "12"; both --lines= and an absent
// flag return an empty string.
std::string flagValue(int& argc, char** argv, const char* name) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            // Copied before the shift below overwrites argv[i].
            std::string value = argv[i] + prefix.size();
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return value;
        }
    }
    return std::string();
}
