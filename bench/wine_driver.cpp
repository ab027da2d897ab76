// Times the import and export of the Windows build over the benchmark's bundles, with the
// system's clock (QueryPerformanceCounter). Built twice: over kernel32's profile functions, as
// the program ships, and over the portable profile reader, so both readers are timed in the same
// process environment on the same files. Prints one JSON object per line.
//   wine_driver.exe [--bundles=FOLDER] [--seconds=S] [--runs=N]
// Without --bundles it writes the set into a temporary folder first.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_support.h"
#include "bench/win_memory.h"
#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "store/route.h"

#ifndef STAVORA_PROFILE_READER
#define STAVORA_PROFILE_READER "kernel32"
#endif

namespace {

double now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double peakWorkingSetMiB() {
    double now = 0, peak = 0;
    workingSetMiB(&now, &peak);
    return peak;
}

int minimumRuns = 3;

// Imports the bundle again and again (the store emptied after each, untimed) for at least
// `seconds` and minimumRuns runs; prints the mean and the fastest time per route, the rates
// (from the mean) and the memory of one stored route.
bool timeImport(const std::string& name, const RouteBundle& bundle, double seconds) {
    CountingSink counts;
    installCountingSink(&counts);
    double total = 0, fastest = 1e30;
    int runs = 0;
    bool ok = true;
    double storeMiB = 0, spaceMiB = 0, before = addressSpace().committed;
    while (ok && (runs < minimumRuns || total < seconds)) {
        double start = now();
        ok = importRouteFile(bundle.routeFile.c_str());
        double took = now() - start;
        total += took;
        if (took < fastest) fastest = took;
        ++runs;
        ok = ok && routeMatchesBundle(routeAt(0), bundle);
        if (ok) {
            storeMiB = static_cast<double>(routeBlockBytes(routeAt(0))) / 1048576.0;
            spaceMiB = addressSpace().committed - before;
        }
        registryReleaseAll();
    }
    removeCountingSink();
    if (!ok) {
        std::printf("{\"reader\": \"%s\", \"bundle\": \"%s\", \"error\": \"import incomplete\"}\n",
                    STAVORA_PROFILE_READER, name.c_str());
        return false;
    }
    double perRoute = total / runs;
    std::printf(
        "{\"reader\": \"%s\", \"operation\": \"import\", \"bundle\": \"%s\", \"runs\": %d, "
        "\"route_bytes\": %llu, \"picture_bytes\": %llu, \"ms_per_route\": %.3f, "
        "\"min_ms_per_route\": %.3f, \"route_MBps\": %.3f, \"ns_per_byte\": %.2f, "
        "\"store_MiB\": %.2f, \"committed_MiB\": %.1f, \"peak_working_set_MiB\": %.1f}\n",
        STAVORA_PROFILE_READER, name.c_str(), runs,
        static_cast<unsigned long long>(bundle.routeFileBytes),
        static_cast<unsigned long long>(bundle.pictureBytes), perRoute * 1e3, fastest * 1e3,
        static_cast<double>(bundle.routeFileBytes) / 1e6 / perRoute,
        perRoute * 1e9 / static_cast<double>(bundle.routeFileBytes), storeMiB, spaceMiB,
        peakWorkingSetMiB());
    std::fflush(stdout);
    return true;
}

bool timeExport(const std::string& name, const RouteBundle& bundle, const std::string& folder,
                double seconds) {
    CountingSink counts;
    installCountingSink(&counts);
    bool ok = importRouteFile(bundle.routeFile.c_str());
    double total = 0;
    int runs = 0;
    while (ok && (runs < minimumRuns || total < seconds)) {
        double start = now();
        ok = exportDatabase(folder.c_str());
        total += now() - start;
        ++runs;
    }
    registryReleaseAll();
    removeCountingSink();
    WIN32_FILE_ATTRIBUTE_DATA data;
    std::string database = folder + "\\StavoraDB.PDB";
    if (!ok || !GetFileAttributesExA(database.c_str(), GetFileExInfoStandard, &data)) {
        std::printf("{\"reader\": \"%s\", \"bundle\": \"%s\", \"error\": \"export failed\"}\n",
                    STAVORA_PROFILE_READER, name.c_str());
        return false;
    }
    double bytes = static_cast<double>(data.nFileSizeLow);
    double perExport = total / runs;
    std::printf(
        "{\"reader\": \"%s\", \"operation\": \"export\", \"bundle\": \"%s\", \"runs\": %d, "
        "\"db_bytes\": %.0f, \"ms_per_export\": %.3f, \"db_MBps\": %.3f}\n",
        STAVORA_PROFILE_READER, name.c_str(), runs, bytes, perExport * 1e3,
        bytes / 1e6 / perExport);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = flagValue(argc, argv, "bundles");
    std::string secondsText = flagValue(argc, argv, "seconds");
    double seconds = secondsText.empty() ? 2.0 : std::atof(secondsText.c_str());
    std::string runsText = flagValue(argc, argv, "runs");
    if (!runsText.empty()) minimumRuns = std::atoi(runsText.c_str());
    bool write = root.empty();
    if (write) {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        root = std::string(temp) + "stavora-bench-" + std::to_string(GetCurrentProcessId());
    }
    BundleSet set;
    if (!prepareBundleSet(root, '\\', write, 0, &set)) {
        std::fprintf(stderr, "cannot prepare the bundles under %s\n", root.c_str());
        return 1;
    }
    registryClear();
    AddressSpace space = addressSpace();
    std::printf(
        "{\"reader\": \"%s\", \"record_sizes\": %s, \"committed_MiB\": %.1f, "
        "\"reserved_MiB\": %.1f, \"free_MiB\": %.1f}\n",
        STAVORA_PROFILE_READER, recordSizesJson().c_str(), space.committed, space.reserved,
        space.free);
    // One untimed import first, so the process's own start-up (heap, file caches) is not timed.
    CountingSink warmUp;
    installCountingSink(&warmUp);
    importRouteFile(set.find("typical")->routeFile.c_str());
    registryReleaseAll();
    removeCountingSink();
    bool ok = true;
    for (const char* name : {"typical", "large", "scale15", "scale60", "scale240"}) {
        ok = timeImport(name, *set.find(name), seconds) && ok;
    }
    std::string out = root + "\\out-" STAVORA_PROFILE_READER;
    makeFolder(out);
    for (const char* name : {"typical", "large"}) {
        ok = timeExport(name, *set.find(name), out, seconds) && ok;
    }
    return ok ? 0 : 1;
}
