// The 32-bit build cannot hold a full store: every timetable keeps its 24 x 60 slots, so a
// typical line takes about 43 MiB of address space and the process's 2 GiB run out after some
// forty lines. This check fills the store with typical lines until an import fails and makes
// sure it fails cleanly: the cannot-import notice, the failure row, and the store as it was.
// Then it empties the store and imports once more, which must succeed. Exit code 0 on success.
//   store_limit_check.exe [--bundles=FOLDER]   (a folder the native benchmark wrote)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/win_memory.h"
#include "import/route_reader.h"
#include "log/texts.h"
#include "store/route.h"

namespace {

bool fail(const char* what) {
    std::printf("FAILED: %s\n", what);
    return false;
}

bool check(const std::string& routeFile, const RouteBundle& bundle) {
    CountingSink counts;
    installCountingSink(&counts);
    std::vector<uint64_t> sums;
    AddressSpace before = addressSpace();
    bool failed = false;
    while (registryCount() < registryCapacity) {
        unsigned long rows = counts.rows, notices = counts.notices;
        if (!importRouteFile(routeFile.c_str())) {
            failed = true;
            if (counts.notices != notices + 1 || counts.lastNotice != noticeCannotImport) {
                return fail("the failed import did not show the cannot-import notice alone");
            }
            if (counts.rows != rows + 1 || counts.lastRowName != routeFile ||
                counts.lastRowOperation != textImport || counts.lastRowResult != textFailure) {
                return fail("the failed import did not add the failure row alone");
            }
            break;
        }
        if (!routeMatchesBundle(routeAt(registryCount() - 1), bundle)) {
            return fail("an import that succeeded did not read the whole line");
        }
        sums.push_back(routeChecksum(routeAt(registryCount() - 1)));
    }
    AddressSpace full = addressSpace();
    double workingSet = 0, peakWorkingSet = 0;
    workingSetMiB(&workingSet, &peakWorkingSet);
    std::printf(
        "lines stored: %u; committed %.0f MiB (%.1f MiB a line), free address space %.0f MiB "
        "before and %.0f MiB full, reserved %.0f MiB; working set %.0f MiB\n",
        registryCount(), full.committed,
        sums.empty() ? 0.0 : (full.committed - before.committed) / static_cast<double>(sums.size()),
        before.free, full.free, full.reserved, workingSet);
    if (!failed) {
        if (sizeof(void*) == 8) {
            std::printf("a 64-bit build holds a full store; nothing ran out\n");
            registryReleaseAll();
            removeCountingSink();
            return true;
        }
        return fail("a 32-bit build held a full store, which cannot be");
    }
    if (registryCount() != sums.size()) return fail("the failed import changed the store");
    for (size_t i = 0; i < sums.size(); ++i) {
        if (routeChecksum(routeAt(i)) != sums[i]) return fail("a stored route changed");
    }
    registryReleaseAll();
    std::printf("after release: committed %.0f MiB\n", addressSpace().committed);
    if (!importRouteFile(routeFile.c_str()) || !routeMatchesBundle(routeAt(0), bundle)) {
        return fail("after the store was emptied, the import still failed");
    }
    registryReleaseAll();
    removeCountingSink();
    std::printf("ok: the import that ran out of memory failed cleanly\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bundles=", 10) == 0) root = argv[i] + 10;
    }
    bool write = root.empty();
    if (write) {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        root = std::string(temp) + "stavora-limit-" + std::to_string(GetCurrentProcessId());
        if (!makeFolder(root)) return 1;
    }
    std::string folder = root + "\\typical";
    if (write && !makeFolder(folder)) return 1;
    RouteBundle bundle;
    if (!writeRouteBundle(folder, '\\', "typical", typicalShape(), 1, write, &bundle)) {
        std::printf("FAILED: cannot prepare the typical line under %s\n", folder.c_str());
        return 1;
    }
    std::printf("record sizes: %s\n", recordSizesJson().c_str());
    registryClear();
    bool ok = check(bundle.routeFile, bundle);
    if (write) {
        // The bundle is left behind only when the check fails, for a look at it.
        if (ok) {
            WIN32_FIND_DATAA found;
            std::string pattern = folder + "\\*";
            HANDLE search = FindFirstFileA(pattern.c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                do {
                    DeleteFileA((folder + "\\" + found.cFileName).c_str());
                } while (FindNextFileA(search, &found));
                FindClose(search);
            }
            RemoveDirectoryA(folder.c_str());
            RemoveDirectoryA(root.c_str());
        }
    }
    return ok ? 0 : 1;
}
