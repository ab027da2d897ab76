// A whole import from one input: the bytes before the first picture mark are the route file
// "route.tdf", and each part after a mark is a picture file, "p1.bmp", "p2.bmp", ... beside it.
// An input that starts with a line "#fail N" makes the import's Nth allocation fail, so odd
// route files meet exhausted memory too.
// The route file is imported as the user's would be; a route that imports is exported, and the
// database written must read back. Whatever happens, the store is released to nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdb/database_description.h"
#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/seams/fault_switches.h"
#include "tests/seams/recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFolder workspace("import");
    workspace.clear();

    unsigned long failAt = 0;
    const char failMark[] = "#fail ";
    if (size >= sizeof failMark - 1 && std::memcmp(data, failMark, sizeof failMark - 1) == 0) {
        size_t pos = sizeof failMark - 1;
        while (pos < size && data[pos] >= '0' && data[pos] <= '9' && failAt < 100000) {
            failAt = failAt * 10 + (data[pos++] - '0');
        }
        while (pos < size && data[pos++] != '\n') {
        }
        data += pos;
        size -= pos;
    }

    const std::string route = layOutRouteFile(workspace, data, size);

    ReportRecorder recorder{};
    startRecording(recorder);
    failAllocationAt(failAt);
    const bool imported = importRouteFile(route.c_str());
    failAllocationAt(0);
    if (imported != (registryCount() == 1) || recorder.entries.size() < 2) std::abort();
    // A single route can name more records than a database numbers (255 stations of 255
    // timetables and guides each); export refuses such a store by design.
    if (imported && totalRecordCount() < 0xFFFF) {
        if (!exportDatabase(workspace.folder.c_str())) std::abort();
        const std::string database = readFuzzFile(workspace.file("StavoraDB.PDB"));
        std::string text, error;
        if (!describeDatabase(reinterpret_cast<const uint8_t*>(database.data()), database.size(),
                              text, error)) {
            std::fprintf(stderr, "the exported database does not read back: %s\n", error.c_str());
            std::abort();
        }
    }
    stopRecording(recorder);
    registryReleaseAll();
    if (liveBlockCount() != 0) std::abort();  // the route and everything below it came back
    return 0;
}
