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

#include "export/pdb_reader.h"
#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/seams/fault_switches.h"
#include "tests/seams/recorder.h"

namespace {

const char pictureMark[] = "\n--picture--\n";
constexpr int maxPictures = 8;

// One folder for the whole run, on a memory file system where there is one (every export
// syncs its file), removed at exit.
struct Workspace {
    std::string folder;
    Workspace() {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/stavora-fuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        folder = pattern;
    }
    ~Workspace() {
        clear();
        rmdir(folder.c_str());
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    void clear() const {
        unlink(file("route.tdf").c_str());
        unlink(file("StavoraDB.PDB").c_str());
        unlink(file("StavoraDB.TMP").c_str());
        for (int i = 1; i <= maxPictures; ++i) unlink(picture(i).c_str());
    }
    std::string picture(int number) const { return file("p" + std::to_string(number) + ".bmp"); }
};

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::abort();
    }
}

std::string readAll(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Workspace workspace;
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

    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find(pictureMark);
    writeFile(workspace.file("route.tdf"), data, end == std::string::npos ? size : end);
    for (int number = 1; end != std::string::npos && number <= maxPictures; ++number) {
        size_t start = end + sizeof pictureMark - 1;
        end = input.find(pictureMark, start);
        size_t stop = end == std::string::npos ? size : end;
        writeFile(workspace.picture(number), data + start, stop - start);
    }

    ReportRecorder recorder{};
    startRecording(recorder);
    const std::string route = workspace.file("route.tdf");
    failAllocationAt(failAt);
    const bool imported = importRouteFile(route.c_str());
    failAllocationAt(0);
    if (imported != (registryCount() == 1) || recorder.entries.size() < 2) std::abort();
    // A single route can name more records than a database numbers (255 stations of 255
    // timetables and guides each); export refuses such a store by design.
    if (imported && totalRecordCount() < 0xFFFF) {
        if (!exportDatabase(workspace.folder.c_str())) std::abort();
        const std::string database = readAll(workspace.file("StavoraDB.PDB"));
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
