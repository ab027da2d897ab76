// Import and export speed and memory of the native build, over generated route bundles written
// as real files. Extra flags, before Google Benchmark's own:
//   --bundles=FOLDER   write the bundles there and keep them (for the Windows driver to time the
//                      same files); by default they go to a temporary folder removed at the end
//   --store_lines=N    lines in the full-store benchmarks (default 100)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/check_inputs.h"
#include "bench/floor.h"
#include "check/check.h"
#include "export/pdb_writer.h"
#include "extract/extract.h"
#include "import/route_reader.h"
#include "store/route.h"

namespace {

BundleSet bundles;
std::string exportFolder;
std::string memoryExportFolder;  // on tmpfs, where closing a file waits for no disk

// A field of /proc/self/status in MiB (VmRSS, VmHWM, VmSize, VmPeak); -1 when unknown.
double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::atof(line.c_str() + length + 1) / 1024.0;
        }
    }
    return -1;
}

// Peak resident memory since the last resetPeak (or since the start where that is refused).
double peakResidentMiB() {
    double hwm = statusMiB("VmHWM");
    if (hwm >= 0) return hwm;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Minor page faults of the process so far: every first touch of a fresh page is one.
double minorFaults() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// Starts a new peak: Linux takes "5" in clear_refs as "reset the high-water mark to now".
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

uint64_t fileBytes(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

using benchmark::Counter;

// Rates and costs from a size of work done per iteration.
void setImportCounters(benchmark::State& state, uint64_t routeBytes, uint64_t pictureBytes,
                       double routes) {
    double mb = static_cast<double>(routeBytes) / 1e6;
    state.counters["route_MB/s"] = Counter(mb, Counter::kIsIterationInvariantRate);
    state.counters["input_MB/s"] =
        Counter(mb + static_cast<double>(pictureBytes) / 1e6, Counter::kIsIterationInvariantRate);
    state.counters["ms/route"] =
        Counter(routes * 1e-3, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["ns/byte"] = Counter(static_cast<double>(routeBytes) * 1e-9,
                                        Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["file_KB"] = static_cast<double>(routeBytes) / 1e3;
}

bool failed(benchmark::State& state, const char* why) {
    state.SkipWithError(why);
    return false;
}

// One route file imported per iteration; the store is emptied (untimed) after each.
void importOne(benchmark::State& state, const RouteBundle* bundle) {
    resetPeak();
    CountingSink counts;
    installCountingSink(&counts);
    double blockMiB = 0, rssMiB = 0;
    double faults = minorFaults();
    for (auto _ : state) {
        bool ok = importRouteFile(bundle->routeFile.c_str());
        state.PauseTiming();
        if (!ok || !routeMatchesBundle(routeAt(0), *bundle)) {
            state.ResumeTiming();
            failed(state, "the import did not read the whole bundle");
            break;
        }
        blockMiB = static_cast<double>(routeBlockBytes(routeAt(0))) / 1048576.0;
        rssMiB = statusMiB("VmRSS");
        registryReleaseAll();
        state.ResumeTiming();
    }
    removeCountingSink();
    state.counters["faults/route"] = Counter(minorFaults() - faults, Counter::kAvgIterations);
    setImportCounters(state, bundle->routeFileBytes, bundle->pictureBytes, 1);
    // Every row but the final "success" would be a value the import missed.
    state.counters["rows/route"] =
        Counter(static_cast<double>(counts.rows), Counter::kAvgIterations);
    state.counters["store_MiB"] = blockMiB;
    state.counters["rss_MiB"] = rssMiB;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}

// The store holds the bundles; every iteration exports it into `folder`.
void exportStoreTo(benchmark::State& state, const std::vector<const RouteBundle*>& lines,
                   const std::string& folder) {
    resetPeak();
    CountingSink counts;
    installCountingSink(&counts);
    for (const RouteBundle* line : lines) {
        if (!importRouteFile(line->routeFile.c_str())) {
            failed(state, "import failed");
            registryReleaseAll();
            removeCountingSink();
            return;
        }
    }
    const std::string database = folder + "/StavoraDB.PDB";
    for (auto _ : state) {
        if (!exportDatabase(folder.c_str())) {
            failed(state, "export failed");
            break;
        }
    }
    uint64_t bytes = fileBytes(database);
    state.counters["db_MB/s"] =
        Counter(static_cast<double>(bytes) / 1e6, Counter::kIsIterationInvariantRate);
    state.counters["db_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["ms/route"] = Counter(static_cast<double>(lines.size()) * 1e-3,
                                         Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["ns/byte"] = Counter(static_cast<double>(bytes) * 1e-9,
                                        Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    registryReleaseAll();
    removeCountingSink();
}

void exportStore(benchmark::State& state, const std::vector<const RouteBundle*>& lines) {
    exportStoreTo(state, lines, exportFolder);
}

void exportStoreToMemory(benchmark::State& state, const std::vector<const RouteBundle*>& lines) {
    exportStoreTo(state, lines, memoryExportFolder);
}

// Every iteration imports all the lines into one store, as a user filling it would; the store
// is measured full, then emptied untimed.
void importStore(benchmark::State& state, const std::vector<const RouteBundle*>& lines) {
    resetPeak();
    CountingSink counts;
    installCountingSink(&counts);
    uint64_t routeBytes = 0, pictureBytes = 0;
    for (const RouteBundle* line : lines) {
        routeBytes += line->routeFileBytes;
        pictureBytes += line->pictureBytes;
    }
    double rss = 0, vm = 0, blocks = 0;
    double faults = minorFaults();
    for (auto _ : state) {
        state.PauseTiming();
        double rssBefore = statusMiB("VmRSS"), vmBefore = statusMiB("VmSize");
        state.ResumeTiming();
        bool ok = true;
        for (const RouteBundle* line : lines) ok = importRouteFile(line->routeFile.c_str()) && ok;
        state.PauseTiming();
        rss = statusMiB("VmRSS") - rssBefore;
        vm = statusMiB("VmSize") - vmBefore;
        blocks = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            ok = ok && routeMatchesBundle(routeAt(i), *lines[i]);
            blocks += static_cast<double>(routeBlockBytes(routeAt(i))) / 1048576.0;
        }
        registryReleaseAll();
        state.ResumeTiming();
        if (!ok) {
            failed(state, "the store did not take every line whole");
            break;
        }
    }
    removeCountingSink();
    state.counters["faults/route"] = Counter(
        (minorFaults() - faults) / static_cast<double>(lines.size()), Counter::kAvgIterations);
    setImportCounters(state, routeBytes, pictureBytes, static_cast<double>(lines.size()));
    state.counters["store_MiB"] = blocks;
    state.counters["rss_MiB"] = rss;
    state.counters["vm_MiB"] = vm;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Imports the lines into the empty store and exports once into `folder`; false when any of it
// fails or a line was not read whole. The store is left full.
bool convert(const std::vector<const RouteBundle*>& lines, const std::string& folder) {
    bool ok = true;
    for (const RouteBundle* line : lines) ok = importRouteFile(line->routeFile.c_str()) && ok;
    return exportDatabase(folder.c_str()) && ok;
}

// The conversion as a user makes it (import every line into an empty store, export once into
// tmpfs) against the floor on the same files, both in every iteration, one right after the
// other, so that the machine's load falls on both alike. The time reported is the conversion's;
// `x_floor` is the conversion's total time over the floor's. The store is emptied untimed. The
// peak resident memory is the process's while the store was full and written out.
void convertVsFloor(benchmark::State& state, const std::vector<const RouteBundle*>& lines) {
    CountingSink counts;
    installCountingSink(&counts);
    std::vector<std::string> paths;
    uint64_t routeBytes = 0;
    uint32_t pictures = 0, departures = 0;
    for (const RouteBundle* line : lines) {
        paths.push_back(line->routeFile);
        routeBytes += line->routeFileBytes;
        pictures += line->pictureCount;
        departures += line->entries;
    }
    const std::string database = memoryExportFolder + "/StavoraDB.PDB";
    // The heap the bundles were written with goes back first: the peak is then the store's
    // and the program's own, as in a program that only converts.
    malloc_trim(0);
    resetPeak();
    const double residentBefore = statusMiB("VmRSS");
    // One conversion untimed first: it gives the database's size for the floor to write.
    bool ok = convert(lines, memoryExportFolder);
    registryReleaseAll();
    const uint64_t databaseBytes = fileBytes(database);
    if (!ok || databaseBytes == 0) {
        removeCountingSink();
        failed(state, "the conversion failed");
        return;
    }
    double floorSeconds = 0, convertSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        FloorResult floor = floorConvert(paths, memoryExportFolder, databaseBytes);
        floorSeconds += secondsSince(start);
        if (!floor.ok || floor.pictures != pictures || floor.departures != departures) {
            failed(state, "the floor did not read every file");
            break;
        }
        start = std::chrono::steady_clock::now();
        ok = convert(lines, memoryExportFolder);
        const double took = secondsSince(start);
        convertSeconds += took;
        state.SetIterationTime(took);
        for (size_t i = 0; ok && i < lines.size(); ++i) {
            ok = routeMatchesBundle(routeAt(i), *lines[i]);
        }
        registryReleaseAll();
        if (!ok || fileBytes(database) != databaseBytes) {
            failed(state, "the conversion did not take every line whole");
            break;
        }
    }
    removeCountingSink();
    const double iterations = static_cast<double>(state.iterations());
    const double databaseMiB = static_cast<double>(databaseBytes) / 1048576.0;
    const double peak = peakResidentMiB();
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["route_MB"] = static_cast<double>(routeBytes) / 1e6;
    state.counters["db_MiB"] = databaseMiB;
    state.counters["floor_ms"] = floorSeconds * 1e3 / iterations;
    state.counters["convert_ms"] = convertSeconds * 1e3 / iterations;
    state.counters["x_floor"] = floorSeconds > 0 ? convertSeconds / floorSeconds : 0;
    state.counters["rss_before_MiB"] = residentBefore;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["peak_rss_x_db"] = peak / databaseMiB;
}

// Extracting a database (read it, write its route files and pictures into tmpfs) against
// converting those route files back into the same database, both in every iteration, one right
// after the other. The time reported is the extraction's; `x_convert` is the extraction's total
// time over the conversion's, which is to stay at most 1. Each conversion must give the
// database's bytes again.
void extractVsConvert(benchmark::State& state, const std::vector<const RouteBundle*>& lines) {
    namespace fs = std::filesystem;
    CountingSink counts;
    installCountingSink(&counts);
    const std::string database = memoryExportFolder + "/StavoraDB.PDB";
    const std::string extracted = memoryExportFolder + "/extracted";
    const std::string back = memoryExportFolder + "/back";
    bool ok = convert(lines, memoryExportFolder) && makeFolder(back);
    registryReleaseAll();
    std::ifstream in(database, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (!ok || original.empty()) {
        removeCountingSink();
        failed(state, "the conversion failed");
        return;
    }
    double extractSeconds = 0, convertSeconds = 0;
    size_t files = 0;
    for (auto _ : state) {
        std::error_code error;
        fs::remove_all(extracted, error);
        auto start = std::chrono::steady_clock::now();
        // Read as the command reads it: in one piece, into memory not filled first.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[original.size()]);
        FILE* file = std::fopen(database.c_str(), "rb");
        const size_t got = file ? std::fread(bytes.get(), 1, original.size(), file) : 0;
        if (file) std::fclose(file);
        ExtractResult result;
        const ExtractOutcome outcome =
            extractDatabase(bytes.get(), got, database, extracted, result);
        const double took = secondsSince(start);
        extractSeconds += took;
        state.SetIterationTime(took);
        if (outcome != ExtractOutcome::written) {
            failed(state, "the extraction failed or named losses");
            break;
        }
        std::vector<std::string> routeFiles;
        for (const fs::directory_entry& entry : fs::directory_iterator(extracted, error)) {
            if (entry.path().extension() == ".tdf") routeFiles.push_back(entry.path().string());
        }
        std::sort(routeFiles.begin(), routeFiles.end());
        files = static_cast<size_t>(
            std::distance(fs::directory_iterator(extracted, error), fs::directory_iterator()));
        start = std::chrono::steady_clock::now();
        ok = true;
        for (const std::string& route : routeFiles) ok = importRouteFile(route.c_str()) && ok;
        ok = exportDatabase(back.c_str()) && ok;
        convertSeconds += secondsSince(start);
        registryReleaseAll();
        std::ifstream again(back + "/StavoraDB.PDB", std::ios::binary);
        if (!ok || std::string((std::istreambuf_iterator<char>(again)),
                               std::istreambuf_iterator<char>()) != original) {
            failed(state, "the route files did not convert to the same database");
            break;
        }
    }
    removeCountingSink();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["db_MiB"] = static_cast<double>(original.size()) / 1048576.0;
    state.counters["files"] = static_cast<double>(files);
    state.counters["extract_ms"] = extractSeconds * 1e3 / iterations;
    state.counters["convert_ms"] = convertSeconds * 1e3 / iterations;
    state.counters["x_convert"] = convertSeconds > 0 ? extractSeconds / convertSeconds : 0;
}

// Checking the lines (`stavora check`: the same reading, with every look-up's place kept, and
// the findings) against importing them, both in every iteration, one right after the other, so
// that the machine's load falls on both alike. The time reported is the check's; `x_import` is
// the check's total time over the import's. The lines are clean: a finding is a fault here.
void checkVsImport(benchmark::State& state, const std::vector<const RouteBundle*>& lines) {
    CountingSink counts;
    installCountingSink(&counts);
    double importSeconds = 0, checkSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool ok = true;
        for (const RouteBundle* line : lines) ok = importRouteFile(line->routeFile.c_str()) && ok;
        importSeconds += secondsSince(start);
        registryReleaseAll();
        start = std::chrono::steady_clock::now();
        CheckRun run;
        size_t findings = 0;
        for (const RouteBundle* line : lines) {
            findings +=
                checkRouteFile(line->routeFile.c_str(), line->routeFile, run).findings.size();
        }
        const double took = secondsSince(start);
        checkSeconds += took;
        state.SetIterationTime(took);
        if (!ok || findings != 0 || run.routes != lines.size()) {
            failed(state, "the lines did not import, or the check found something in them");
            break;
        }
    }
    removeCountingSink();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["import_ms"] = importSeconds * 1e3 / iterations;
    state.counters["check_ms"] = checkSeconds * 1e3 / iterations;
    state.counters["x_import"] = importSeconds > 0 ? checkSeconds / importSeconds : 0;
}

// `stavora check` of one generated route file of a kind and size (bench/check_inputs.h), written
// once: its time per byte of the file, which stays flat from 10 KB to 10 MB when the check's
// time is linear in its input.
std::string checkInputFolder;

void checkScale(benchmark::State& state, CheckInputKind kind, const std::string& name) {
    const std::string bytes = checkInput(kind, static_cast<size_t>(state.range(0)));
    const std::string path =
        checkInputFolder + "/" + name + "-" + std::to_string(bytes.size()) + ".tdf";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            failed(state, "cannot write the route file");
            return;
        }
    }
    double seconds = 0;
    size_t findings = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CheckRun run;
        findings = checkRouteFile(path.c_str(), path, run).findings.size();
        const double took = secondsSince(start);
        seconds += took;
        state.SetIterationTime(took);
    }
    std::filesystem::remove(path);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1e3;
    state.counters["findings"] = static_cast<double>(findings);
    state.counters["ns_per_byte"] = seconds * 1e9 / iterations / static_cast<double>(bytes.size());
}

}  // namespace

// A copy of `bundle` in `folder` whose pictures are each padded to 3 GiB: sparse files, so no
// disk is spent. A picture is read only as far as its rows reach, so this imports as fast as the
// bundle itself (Import/typical against Import/typical_padded).
bool writePaddedCopy(const RouteBundle& bundle, const std::string& folder, RouteBundle* copy) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path route(bundle.routeFile);
    const std::string stem = route.stem().string();
    fs::create_directories(folder, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(route.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, stem.size(), stem) != 0) continue;
        const fs::path target = fs::path(folder) / name;
        if (!fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error)) {
            return false;
        }
        if (entry.path().extension() == ".bmp" && truncate(target.c_str(), 3LL << 30) != 0) {
            return false;
        }
    }
    *copy = bundle;
    copy->routeFile = (fs::path(folder) / route.filename()).string();
    return !error;
}

RouteBundle paddedTypical;

int main(int argc, char** argv) {
    std::string root = flagValue(argc, argv, "bundles");
    std::string lines = flagValue(argc, argv, "store_lines");
    int storeLines = lines.empty() ? fullStoreLines : std::atoi(lines.c_str());
    bool keep = !root.empty();
    if (!keep) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "stavora-bench-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) return 1;
        root = buffer.data();
    } else {
        root = std::filesystem::absolute(root).string();
    }
    if (!prepareBundleSet(root, '/', true, storeLines, &bundles)) {
        std::fprintf(stderr, "cannot write the bundles under %s\n", root.c_str());
        return 1;
    }
    // The allocator is left as the program has it: the store's blocks are small, and what an
    // import takes for the while (the route file's bytes and index) a program doing one import
    // after another gets back from the heap, as the benchmark does.
    exportFolder = root + "/out";
    makeFolder(exportFolder);
    registryClear();

    benchmark::AddCustomContext("bundles", root);
    benchmark::AddCustomContext("record_sizes", recordSizesJson());
    for (size_t i = 0; i < bundles.plans.size(); ++i) {
        const RouteBundle& b = bundles.bundles[i];
        if (bundles.plans[i].folder == "store" && bundles.plans[i].name != "store001") continue;
        char text[160];
        std::snprintf(text, sizeof text, "%llu route bytes, %u pictures of %llu bytes",
                      static_cast<unsigned long long>(b.routeFileBytes), b.pictureCount,
                      static_cast<unsigned long long>(b.pictureBytes));
        benchmark::AddCustomContext("bundle_" + bundles.plans[i].name, text);
    }

    for (const char* name : {"typical", "large", "scale15", "scale60", "scale240"}) {
        benchmark::RegisterBenchmark((std::string("Import/") + name).c_str(), importOne,
                                     bundles.find(name))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    if (writePaddedCopy(*bundles.find("typical"), root + "/padded", &paddedTypical)) {
        benchmark::RegisterBenchmark("Import/typical_padded", importOne, &paddedTypical)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const char* name : {"typical", "large"}) {
        benchmark::RegisterBenchmark((std::string("Export/") + name).c_str(), exportStore,
                                     std::vector<const RouteBundle*>{bundles.find(name)})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // The same exports into a memory file system, which shows the writer's own cost apart from
    // the disk's (the program syncs the database before it replaces the old one).
    char memoryFolder[] = "/dev/shm/stavora-bench-XXXXXX";
    if (mkdtemp(memoryFolder)) {
        memoryExportFolder = memoryFolder;
        for (const char* name : {"typical", "large"}) {
            benchmark::RegisterBenchmark((std::string("ExportToMemory/") + name).c_str(),
                                         exportStoreToMemory,
                                         std::vector<const RouteBundle*>{bundles.find(name)})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    std::vector<const RouteBundle*> store;
    for (size_t i = 0; i < bundles.plans.size(); ++i) {
        if (bundles.plans[i].folder == "store") store.push_back(&bundles.bundles[i]);
    }
    if (!memoryExportFolder.empty()) {
        std::vector<std::pair<std::string, std::vector<const RouteBundle*>>> sets;
        if (!store.empty()) sets.push_back({std::to_string(store.size()) + "_lines", store});
        for (const char* name : {"typical", "large", "scale15", "scale60", "scale240"}) {
            sets.push_back({name, {bundles.find(name)}});
        }
        for (const auto& [name, lines] : sets) {
            benchmark::RegisterBenchmark(("ConvertVsFloor/" + name).c_str(), convertVsFloor, lines)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->MinTime(lines.size() > 1 ? 5.0 : 1.0);
        }
        for (const auto& [name, lines] : sets) {
            benchmark::RegisterBenchmark(("ExtractVsConvert/" + name).c_str(), extractVsConvert,
                                         lines)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->MinTime(lines.size() > 1 ? 5.0 : 1.0);
        }
    }
    if (!store.empty()) {
        benchmark::RegisterBenchmark(
            ("CheckVsImport/" + std::to_string(store.size()) + "_lines").c_str(), checkVsImport,
            store)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(5.0);
    }
    if (!store.empty()) {
        std::string suffix = "/" + std::to_string(store.size()) + "_lines";
        benchmark::RegisterBenchmark(("ImportStore" + suffix).c_str(), importStore, store)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ExportStore" + suffix).c_str(), exportStore, store)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }

    checkInputFolder = root + "/check";
    makeFolder(checkInputFolder);
    for (const CheckInputInfo& info : checkInputKinds) {
        benchmark::RegisterBenchmark((std::string("CheckScale/") + info.name).c_str(), checkScale,
                                     info.kind, std::string(info.name))
            ->RangeMultiplier(10)
            ->Range(10000, 10000000)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!keep) std::filesystem::remove_all(root);
    if (!memoryExportFolder.empty()) std::filesystem::remove_all(memoryExportFolder);
    return 0;
}
