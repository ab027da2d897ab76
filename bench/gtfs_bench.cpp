// `stavora gtfs` against its floor, over a generated feed written as real files: 40 routes of
// 25 stations, trips every few minutes from 05:00 to past midnight on two services, in all
// --rows stop_times rows (default 5,000,000). The floor reads stop_times.txt in the same chunks
// and splits every row into its fields and every time into seconds, and keeps nothing: no
// conversion of the feed can do less. GtfsRead and GtfsForm time the first parts alone: the
// tables read, then the routes formed as well, nothing written. Peak memory is the resident
// high-water mark of the conversion alone (reset before it), set against the size of
// stop_times.txt. And a zip bomb: the same feed's tables with a stop_times.txt of 300 MB deflated
// to well under a megabyte, which must be read in bounded memory and time; and a frequency bomb,
// one run every second to 999:59:59 on a trip of 100 stops, whose timetables hold a day; and
// feeds of many stops, 5 million (the most a feed may have) and 10 million (refused).
//   gtfs_bench [--rows=N] [--feed=FOLDER] [Google Benchmark's flags]
// --feed keeps the feed in FOLDER, and takes the one already there (made with the same --rows).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "gtfs/convert_feed.h"
#include "gtfs/feed.h"
#include "gtfs/feed_source.h"
#include "gtfs/routes.h"
#include "platform/files.h"

namespace {

std::string feedFolder, outFolder;
uint64_t stopTimesBytes = 0;
size_t rowsWritten = 0;

constexpr int routes = 40, stations = 25;

// Writes the feed: the tables small but for stop_times.txt, which holds `rows` rows, and
// stops.txt, which holds `platforms` more stops besides the stations, platforms no trip calls at.
void writeFeed(const std::string& folder, size_t rows, size_t platforms = 0) {
    std::filesystem::create_directories(folder);
    auto open = [&](const char* name) { return std::fopen((folder + "/" + name).c_str(), "wb"); };
    FILE* f = open("agency.txt");
    std::fprintf(
        f, "agency_id,agency_name,agency_url,agency_timezone\nA,ベンチ交通,http://x,Asia/Tokyo\n");
    std::fclose(f);
    f = open("stops.txt");
    std::fprintf(f, "stop_id,stop_name,stop_lat,stop_lon,parent_station\n");
    for (int r = 0; r < routes; ++r) {
        for (int s = 0; s < stations; ++s) {
            std::fprintf(f, "S%d_%d,駅%d-%d,%.5f,%.5f,\n", r, s, r, s, 34.0 + r * 0.01 + s * 0.001,
                         135.0 + s * 0.002);
        }
    }
    for (size_t p = 0; p < platforms; ++p) {
        std::fprintf(f, "P%07zu,のりば%zu,34.%05zu,135.%05zu,S%zu_%zu\n", p, p, p % 100000,
                     p * 7 % 100000, p % routes, p % stations);
    }
    std::fclose(f);
    f = open("routes.txt");
    std::fprintf(f, "route_id,route_short_name,route_long_name,route_type\n");
    for (int r = 0; r < routes; ++r) std::fprintf(f, "R%d,%d,路線%d,3\n", r, r, r);
    std::fclose(f);
    f = open("calendar.txt");
    std::fprintf(f,
                 "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,"
                 "start_date,end_date\nWD,1,1,1,1,1,0,0,20260101,20261231\n"
                 "HO,0,0,0,0,0,1,1,20260101,20261231\n");
    std::fclose(f);
    const size_t trips = rows / stations;
    FILE* t = open("trips.txt");
    FILE* st = open("stop_times.txt");
    std::fprintf(t, "route_id,service_id,trip_id,trip_headsign,direction_id\n");
    std::fprintf(st, "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type\n");
    for (size_t n = 0; n < trips; ++n) {
        const int r = static_cast<int>(n % routes);
        const size_t k = n / routes;  // the route's k-th trip
        const int direction = static_cast<int>(k % 2);
        std::fprintf(t, "R%d,%s,T%zu,,%d\n", r, k % 4 < 2 ? "WD" : "HO", n, direction);
        // Trips every minute or so of the day, 05:00 to 25:00, as many as the route has.
        const int start = 5 * 3600 + static_cast<int>((k * 71) % (20 * 3600));
        for (int s = 0; s < stations; ++s) {
            const int stop = direction == 0 ? s : stations - 1 - s;
            const int time = start + s * 150;
            std::fprintf(st, "T%zu,%d:%02d:%02d,%d:%02d:%02d,S%d_%d,%d,\n", n, time / 3600,
                         time / 60 % 60, time % 60, time / 3600, time / 60 % 60, (time + 20) % 60,
                         r, stop, s + 1);
            if (platforms == 0) ++rowsWritten;
        }
    }
    std::fclose(t);
    std::fclose(st);
    if (platforms == 0) stopTimesBytes = std::filesystem::file_size(folder + "/stop_times.txt");
}

// A field of /proc/self/status in MiB (VmHWM, VmRSS).
double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::atof(line.c_str() + length + 1) / 1024.0;
        }
    }
    return -1;
}

// The floor: stop_times.txt read in the feed reader's chunks, each row split at its commas and
// each time into seconds.
uint64_t floorRead() {
    FeedSource source;
    std::string error;
    if (!feedOpen(feedFolder, source, error)) std::abort();
    uint64_t sum = 0, fields = 0;
    int field = 0;
    uint32_t value = 0, part = 0;
    const bool read = feedRead(
        source, "stop_times.txt",
        [&](const char* data, size_t size) {
            for (size_t i = 0; i < size; ++i) {
                const char c = data[i];
                if (c >= '0' && c <= '9') {
                    part = part * 10 + static_cast<uint32_t>(c - '0');
                } else if (c == ':') {
                    value = value * 60 + part;
                    part = 0;
                } else if (c == ',' || c == '\n') {
                    if (field == 1 || field == 2) sum += value * 60 + part;
                    value = part = 0;
                    ++fields;
                    field = c == '\n' ? 0 : field + 1;
                } else {
                    part = 0;
                }
            }
            return true;
        },
        error);
    if (!read) std::abort();
    return sum + fields;
}

void GtfsFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(floorRead());
    state.counters["rows"] = static_cast<double>(rowsWritten);
    state.counters["stop_times_MiB"] = static_cast<double>(stopTimesBytes) / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stopTimesBytes));
}

// The conversion's first part alone, the feed's tables read into its rows; with `form`, the
// second too, the routes formed and held, nothing written.
void readAndForm(benchmark::State& state, bool form) {
    for (auto _ : state) {
        FeedSource source;
        std::string error;
        Feed feed;
        FeedProblem problem;
        std::vector<FeedProblem> warnings;
        if (!feedOpen(feedFolder, source, error) ||
            !readFeed(source, {}, feed, problem, warnings)) {
            state.SkipWithError("the feed cannot be read");
            break;
        }
        std::vector<LineRoute> formed;
        if (form) {
            formRoutes(
                feed, feedFolder, warnings, [&](size_t count) { formed.resize(count); },
                [&](size_t position, LineRoute& route) { formed[position] = std::move(route); });
        }
        benchmark::DoNotOptimize(feed.stopTimes.size() + formed.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stopTimesBytes));
}

void GtfsRead(benchmark::State& state) {
    readAndForm(state, false);
}
void GtfsForm(benchmark::State& state) {
    readAndForm(state, true);
}

// Converts `feed` once an iteration, the output removed untimed; the resident high-water mark of
// the conversion alone, the largest of the iterations. Stops with `failure` when `converted`
// says a conversion went otherwise than it must.
template <class Converted>
double convertedPeak(benchmark::State& state, const std::string& feed, const Converted& converted,
                     const char* failure) {
    double peak = 0;
    for (auto _ : state) {
        malloc_trim(0);  // what earlier runs freed goes back, so it counts in no baseline
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = statusMiB("VmRSS");
        FeedResult result;
        if (!converted(convertFeed(feed, {}, outFolder, result), result)) {
            state.SkipWithError(failure);
            break;
        }
        peak = std::max(peak, statusMiB("VmHWM") - before);
        state.PauseTiming();
        std::filesystem::remove_all(outFolder);
        state.ResumeTiming();
    }
    return peak;
}

void GtfsConvert(benchmark::State& state) {
    const double peak = convertedPeak(
        state, feedFolder,
        [](FeedOutcome outcome, const FeedResult& result) {
            return outcome == FeedOutcome::written && result.routeFiles.size() == routes;
        },
        "the feed did not convert cleanly");
    state.counters["peak_MiB"] = peak;
    state.counters["stop_times_MiB"] = static_cast<double>(stopTimesBytes) / (1 << 20);
    state.counters["peak_per_stop_times"] =
        peak / (static_cast<double>(stopTimesBytes) / (1 << 20));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stopTimesBytes));
}

// A zip bomb of a feed: the small tables of the generated feed and a stop_times.txt of 300 MB,
// one row over and over, deflated to well under a megabyte (written by Python's zipfile).
std::string bombZip;

bool writeBomb(const std::string& zip) {
    const std::string script = zip + ".py";
    std::ofstream(script)
        << "import sys, zipfile, os\n"
           "feed, zip = sys.argv[1], sys.argv[2]\n"
           "with zipfile.ZipFile(zip, 'w', zipfile.ZIP_DEFLATED) as z:\n"
           "    for t in ('agency.txt', 'stops.txt', 'routes.txt', 'calendar.txt',"
           " 'trips.txt'):\n"
           "        z.write(os.path.join(feed, t), t)\n"
           "    with z.open('stop_times.txt', 'w', force_zip64=True) as f:\n"
           "        f.write(b'trip_id,arrival_time,departure_time,stop_id,"
           "stop_sequence\\n')\n"
           "        block = b'T0,5:00:00,5:00:00,S0_0,1\\n' * 100000\n"
           "        for _ in range(300000000 // len(block)): f.write(block)\n";
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + feedFolder + "' '" + zip + "'";
    return std::system(command.c_str()) == 0;
}

// The bomb converted: it must take neither the memory nor the time of its inflated size.
void GtfsZipBomb(benchmark::State& state) {
    const double peak = convertedPeak(
        state, bombZip, [](FeedOutcome, const FeedResult&) { return true; }, "");
    state.counters["peak_MiB"] = peak;
    state.counters["zip_KiB"] = static_cast<double>(std::filesystem::file_size(bombZip)) / 1024;
    state.counters["stop_times_MiB"] = 300e6 / (1 << 20);
}

// A frequency bomb: one trip of 100 stops that frequencies.txt runs every second from 05:00:00
// to 999:59:59, a feed of a few KB; its timetables hold no more than a day of minutes.
std::string frequencyFeed;

void writeFrequencyBomb(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    };
    std::string stops = "stop_id,stop_name,stop_lat,stop_lon\n";
    std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    for (int i = 0; i < 100; ++i) {
        char row[96];
        std::snprintf(row, sizeof row, "S%d,駅%d,34.%02d,135.%02d\n", i, i, i, i);
        stops += row;
        std::snprintf(row, sizeof row, "T1,05:%02d:00,05:%02d:00,S%d,%d\n", i / 2, i / 2, i, i + 1);
        times += row;
    }
    write("agency.txt",
          "agency_id,agency_name,agency_url,agency_timezone\nA,A,http://x,Asia/Tokyo\n");
    write("stops.txt", stops);
    write("routes.txt", "route_id,route_short_name,route_long_name,route_type\nR1,,線,2\n");
    write("calendar.txt",
          "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,"
          "end_date\nWK,1,1,1,1,1,0,0,20260101,20261231\n");
    write("trips.txt", "route_id,service_id,trip_id\nR1,WK,T1\n");
    write("stop_times.txt", times);
    write("frequencies.txt", "trip_id,start_time,end_time,headway_secs\nT1,05:00:00,999:59:59,1\n");
}

void GtfsFrequencyBomb(benchmark::State& state) {
    const double peak = convertedPeak(
        state, frequencyFeed,
        [](FeedOutcome outcome, const FeedResult&) {
            return outcome == FeedOutcome::writtenWithLosses;
        },
        "the frequency bomb did not convert with its one warning");
    uint64_t bytes = 0;
    for (const auto& f : std::filesystem::directory_iterator(frequencyFeed)) bytes += f.file_size();
    state.counters["peak_MiB"] = peak;
    state.counters["feed_KiB"] = static_cast<double>(bytes) / 1024;
}

// Feeds of many stops, 500,000 stop times among the 1,000 stations of the feed above: one of
// 5,000,000 stops (4,999,000 of them platforms no trip calls at), the most a feed may have, and
// one of 10,000,000, which must be refused before its stops take the memory. stops.txt is the
// largest table of both.
std::string manyStopsFeed[2];
constexpr size_t manyStops[2] = {5000000, 10000000};

void GtfsManyStops(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const std::string& feed = manyStopsFeed[n];
    const bool held = manyStops[n] <= feedStopLimit;
    const double peak = convertedPeak(
        state, feed,
        [&](FeedOutcome outcome, const FeedResult& result) {
            return held ? outcome == FeedOutcome::written
                        : outcome == FeedOutcome::malformed &&
                              result.error.text.find(std::to_string(feedStopLimit)) !=
                                  std::string::npos;
        },
        held ? "the feed of many stops did not convert cleanly" : "the feed was not refused");
    const double stops = static_cast<double>(std::filesystem::file_size(feed + "/stops.txt"));
    state.counters["stops"] = static_cast<double>(manyStops[n]);
    state.counters["peak_MiB"] = peak;
    state.counters["stops_txt_MiB"] = stops / (1 << 20);
    state.counters["peak_per_stops_txt"] = peak / (stops / (1 << 20));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string rowsFlag = flagValue(argc, argv, "rows");
    std::string folder = flagValue(argc, argv, "feed");
    const bool keep = !folder.empty();
    char made[] = "/tmp/stavora-gtfs-bench-XXXXXX";
    if (folder.empty()) {
        if (!mkdtemp(made)) return 1;
        folder = made;
    }
    feedFolder = folder + "/feed";
    outFolder = folder + "/out";
    const size_t rows = rowsFlag.empty() ? 5000000 : std::strtoull(rowsFlag.c_str(), nullptr, 10);
    // A feed kept from an earlier run (--feed) is taken as it is.
    if (std::filesystem::exists(feedFolder + "/stop_times.txt")) {
        stopTimesBytes = std::filesystem::file_size(feedFolder + "/stop_times.txt");
        rowsWritten = rows;
    } else {
        writeFeed(feedFolder, rows);
    }
    bombZip = folder + "/bomb.zip";
    const bool bomb = std::filesystem::exists(bombZip) || writeBomb(bombZip);
    frequencyFeed = folder + "/frequency-bomb";
    writeFrequencyBomb(frequencyFeed);
    for (size_t n = 0; n < 2; ++n) {
        manyStopsFeed[n] = folder + "/stops-" + std::to_string(manyStops[n]);
        if (!std::filesystem::exists(manyStopsFeed[n] + "/stops.txt")) {
            writeFeed(manyStopsFeed[n], 500000, manyStops[n] - routes * stations);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("GtfsFloor", GtfsFloor)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("GtfsRead", GtfsRead)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("GtfsForm", GtfsForm)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("GtfsConvert", GtfsConvert)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    if (bomb) {
        benchmark::RegisterBenchmark("GtfsZipBomb", GtfsZipBomb)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("GtfsFrequencyBomb", GtfsFrequencyBomb)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("GtfsManyStops", GtfsManyStops)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Arg(0)
        ->Arg(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!keep) std::filesystem::remove_all(folder);
    return 0;
}
