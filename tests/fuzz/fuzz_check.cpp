// `stavora check` over one input laid out as the import's target lays it out: the bytes before
// the first picture mark are the route file "route.tdf", each part after a mark a picture file,
// "p1.bmp", "p2.bmp", ... beside it. The file is imported as well, and every row the import
// gives must be carried by one finding; every finding's line must be inside the file; and the
// check must give back all the memory it took.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "check/check.h"
#include "import/route_reader.h"
#include "log/texts.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "store/route.h"
#include "tests/seams/recorder.h"

namespace {

const char pictureMark[] = "\n--picture--\n";
constexpr int maxPictures = 8;

struct Workspace {
    std::string folder;
    Workspace() {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/stavora-fuzz-check-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        folder = pattern;
    }
    ~Workspace() {
        clear();
        rmdir(folder.c_str());
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    std::string picture(int number) const { return file("p" + std::to_string(number) + ".bmp"); }
    void clear() const {
        unlink(file("route.tdf").c_str());
        for (int i = 1; i <= maxPictures; ++i) unlink(picture(i).c_str());
    }
};

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::abort();
    }
}

std::string utf8(const std::string& cp932) {
    return utf8Text<std::string>(cp932.data(), cp932.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Workspace workspace;
    workspace.clear();
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find(pictureMark);
    writeFile(workspace.file("route.tdf"), data, end == std::string::npos ? size : end);
    for (int number = 1; end != std::string::npos && number <= maxPictures; ++number) {
        size_t start = end + sizeof pictureMark - 1;
        end = input.find(pictureMark, start);
        size_t stop = end == std::string::npos ? size : end;
        writeFile(workspace.picture(number), data + start, stop - start);
    }
    const std::string route = workspace.file("route.tdf");

    std::multiset<std::string> rows, carried;
    {
        ReportRecorder recorder{};
        startRecording(recorder);
        importRouteFile(route.c_str());
        stopRecording(recorder);
        for (const ReportEntry& entry : recorder.entries) {
            if (!entry.isNotice && entry.result != textSuccess) rows.insert(utf8(entry.result));
        }
    }
    registryReleaseAll();

    CheckRun run;
    const FileFindings file = checkRouteFile(route.c_str(), "route.tdf", run);
    const std::string text(input, 0, input.find(pictureMark));
    // Lines as editors number them: by LF, or in a file without LF by CR; a file with a
    // byte-order mark of UTF-16 has its line breaks in two bytes, one of which is the LF or CR.
    const char lineBreak = text.find('\n') != std::string::npos ? '\n' : '\r';
    size_t lines = 1;
    for (char c : text) lines += c == lineBreak;
    for (const Finding& f : file.findings) {
        if (f.line < 1 || f.line > lines || f.column < 1) {
            std::fprintf(stderr, "finding at %u:%u outside the %zu lines\n", f.line, f.column,
                         lines);
            std::abort();
        }
        if (f.hasRow && f.code != FindingCode::recordTooLarge) carried.insert(f.row);
    }
    if (carried != rows) {
        std::fprintf(stderr, "%zu rows, %zu carried by findings\n", rows.size(), carried.size());
        std::abort();
    }
    if (liveBlockCount() != 0) std::abort();
    return 0;
}
