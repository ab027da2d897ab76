// A full store in the 32-bit program: 100 typical lines import, each read whole, and export;
// a 101st is refused with the registry-full notice and its failure row alone, the store
// unchanged. Then 100 lines of 255 stations import too, and their export is refused for too
// many records, as a database holds at most 65,535. Everything is released at the end, block
// for block. (An import that runs out of memory leaves the store as it was: the fault tests
// make every allocation fail in turn.) Exit code 0 on success.
//   store_limit_check.exe [--bundles=FOLDER]
// With FOLDER (a set the native benchmark wrote) the 100 distinct lines of its full store are
// imported, and its typical line is the 101st; without, one typical and one large line are
// written into a temporary folder and each imported 100 times.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/win_memory.h"
#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "log/texts.h"
#include "platform/memory.h"
#include "store/route.h"

namespace {

bool fail(const char* what) {
    std::printf("FAILED: %s\n", what);
    return false;
}

double now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

uint64_t fileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// Imports every line into the empty store, each one checked whole; prints what it took.
bool fillStore(const char* label, const std::vector<const RouteBundle*>& lines,
               CountingSink& counts) {
    const AddressSpace before = addressSpace();
    const double start = now();
    for (const RouteBundle* line : lines) {
        const unsigned long notices = counts.notices;
        if (!importRouteFile(line->routeFile.c_str())) return fail("a line of the store failed");
        if (counts.notices != notices + 1 || counts.lastNotice != noticeImportDone ||
            counts.lastRowResult != textSuccess) {
            return fail("an import did not end with the done notice and the success row");
        }
        if (!routeMatchesBundle(routeAt(registryCount() - 1), *line)) {
            return fail("an import that succeeded did not read the whole line");
        }
        if (registryCount() % 10 == 0) {
            std::printf("  %u lines after %.1f s\n", registryCount(), now() - start);
        }
    }
    const AddressSpace full = addressSpace();
    double workingSet = 0, peakWorkingSet = 0;
    workingSetMiB(&workingSet, &peakWorkingSet);
    uint64_t blocks = 0;
    for (uint16_t r = 0; r < registryCount(); ++r) blocks += routeBlockBytes(routeAt(r));
    std::printf(
        "%s: %u lines stored in %.1f s; store blocks %.1f MiB; committed %.0f MiB more than "
        "before (%.2f MiB a line); working set %.0f MiB (peak %.0f MiB); free address space "
        "%.0f MiB\n",
        label, registryCount(), now() - start, static_cast<double>(blocks) / 1048576.0,
        full.committed - before.committed,
        (full.committed - before.committed) / static_cast<double>(lines.size()), workingSet,
        peakWorkingSet, full.free);
    return true;
}

bool check(const std::vector<const RouteBundle*>& typical, const RouteBundle& extra,
           const std::vector<const RouteBundle*>& large, const std::string& out) {
    CountingSink counts;
    installCountingSink(&counts);
    const unsigned long liveBefore = liveBlockCount();

    if (typical.size() != registryCapacity) return fail("the store needs 100 typical lines");
    if (!fillStore("typical lines", typical, counts)) return false;
    std::vector<uint64_t> sums;
    for (uint16_t r = 0; r < registryCount(); ++r) sums.push_back(routeChecksum(routeAt(r)));

    const std::string database = out + "\\StavoraDB.PDB";
    const double start = now();
    if (!exportDatabase(out.c_str()) || counts.lastNotice != noticeExportDone) {
        return fail("the full store did not export");
    }
    std::printf("export of the full store: %.2f MB in %.2f s\n",
                static_cast<double>(fileBytes(database)) / 1e6, now() - start);

    const unsigned long rows = counts.rows, notices = counts.notices;
    if (importRouteFile(extra.routeFile.c_str())) return fail("a 101st line was stored");
    if (counts.notices != notices + 1 || counts.lastNotice != noticeRegistryFull) {
        return fail("the 101st line did not draw the registry-full notice alone");
    }
    if (counts.rows != rows + 1 || counts.lastRowName != extra.routeFile ||
        counts.lastRowOperation != textImport || counts.lastRowResult != textFailure) {
        return fail("the 101st line did not draw its failure row alone");
    }
    if (registryCount() != registryCapacity) return fail("the refused line changed the store");
    for (uint16_t r = 0; r < registryCount(); ++r) {
        if (routeChecksum(routeAt(r)) != sums[r]) return fail("a stored line changed");
    }
    std::printf("101st line: refused with the registry-full notice, the store unchanged\n");
    registryReleaseAll();

    if (!fillStore("lines of 255 stations", large, counts)) return false;
    const uint64_t databaseBefore = fileBytes(database);
    if (exportDatabase(out.c_str()) || counts.lastNotice != noticeTooManyRecords ||
        counts.lastRowResult != textExportTooManyRow) {
        return fail("the export of 100 lines of 255 stations was not refused for its records");
    }
    if (fileBytes(database) != databaseBefore) return fail("the refused export touched the file");
    std::printf("export of %u records: refused with the too-many-records notice\n",
                totalRecordCount() + 1);
    registryReleaseAll();
    removeCountingSink();
    if (liveBlockCount() != liveBefore) return fail("blocks were left after the release");
    std::printf("ok: a full store fits, the 101st line and the oversized export are refused\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bundles=", 10) == 0) root = argv[i] + 10;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // each line as it comes, for a run watched
    std::printf("record sizes: %s\n", recordSizesJson().c_str());
    registryClear();
    std::vector<const RouteBundle*> typical, large;
    BundleSet set;
    RouteBundle one, big;
    const RouteBundle* extra = nullptr;
    const bool write = root.empty();
    if (!write) {
        if (!prepareBundleSet(root, '\\', false, fullStoreLines, &set)) {
            std::printf("FAILED: cannot find the bundles under %s\n", root.c_str());
            return 1;
        }
        for (size_t i = 0; i < set.plans.size(); ++i) {
            if (set.plans[i].folder == "store") typical.push_back(&set.bundles[i]);
        }
        extra = set.find("typical");
        large.assign(registryCapacity, set.find("large"));
    } else {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        root = std::string(temp) + "stavora-limit-" + std::to_string(GetCurrentProcessId());
        if (!makeFolder(root) || !makeFolder(root + "\\typical") || !makeFolder(root + "\\large") ||
            !writeRouteBundle(root + "\\typical", '\\', "typical", typicalShape(), 1, true, &one) ||
            !writeRouteBundle(root + "\\large", '\\', "large", shapeWithStations(255), 2, true,
                              &big)) {
            std::printf("FAILED: cannot write the bundles under %s\n", root.c_str());
            return 1;
        }
        typical.assign(registryCapacity, &one);
        extra = &one;
        large.assign(registryCapacity, &big);
    }
    const std::string out = root + "\\out-limit";
    makeFolder(out);
    const bool ok = extra && large[0] && check(typical, *extra, large, out);
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    // What the check wrote is left behind only when it fails, for a look at it.
    if (write && ok) std::filesystem::remove_all(root, ignored);
    return ok ? 0 : 1;
}
