// The command-line front end: converts route files into a database without a window, and shows
// what a database holds.
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/console_sink.h"
#include "export/pdb_format.h"
#include "export/pdb_reader.h"
#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "platform/platform.h"
#include "store/route.h"

namespace {

const char usageText[] =
    "usage: stavora convert [--out DIR] ROUTE.TDF...\n"
    "       stavora dump FILE.PDB\n"
    "       stavora --help | --version\n";

const char helpText[] =
    "Converts route files into the handheld's database and shows what a database holds.\n\n"
    "  convert [--out DIR] ROUTE.TDF...\n"
    "      Imports each route file in order, then exports every imported route into\n"
    "      DIR/StavoraDB.PDB (DIR defaults to the current folder). Each result row is\n"
    "      printed as NAME<TAB>OPERATION<TAB>RESULT; notices go to standard error.\n"
    "      Exit status 0 when everything succeeded, 1 when anything failed.\n"
    "  dump FILE.PDB\n"
    "      Prints the routes, stations, timetables and guides of a database.\n"
    "  --help       this text\n"
    "  --version    the program's version\n";

int usage() {
    std::fputs(usageText, stderr);
    return 2;
}

std::string absolute(const char* path) {
    std::vector<char> buffer(maxPathBytes + std::strlen(path) + 2);
    if (!absolutePath(path, buffer.data(), buffer.size())) return path;
    return buffer.data();
}

// The current folder as an absolute path, without the "/." that making "." absolute leaves.
std::string currentFolder() {
    std::string here = absolute(".");
    if (here.size() >= 2 &&
        here.compare(here.size() - 2, 2, std::string(1, pathSeparator) + ".") == 0) {
        here.resize(here.size() - 2);
    }
    return here.empty() ? std::string(1, pathSeparator) : here;
}

int convert(int argc, char** argv) {
    std::string outFolder;
    std::vector<std::string> routes;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            if (++i >= argc) return usage();
            outFolder = argv[i];
        } else if (std::strncmp(argv[i], "--", 2) == 0 && argv[i][2] != '\0') {
            return usage();
        } else {
            routes.push_back(argv[i]);
        }
    }
    if (routes.empty()) return usage();

    ConsoleSink console;
    for (std::string& route : routes) {
        route = absolute(route.c_str());
        console.commandLinePaths.push_back(route);
    }
    std::string folder = outFolder.empty() ? currentFolder() : absolute(outFolder.c_str());
    console.commandLinePaths.push_back(folder + pathSeparator + pdbFileName);
    startConsoleSink(console);

    registryClear();
    bool ok = true;
    for (const std::string& route : routes) ok = importRouteFile(route.c_str()) && ok;
    ok = exportDatabase(folder.c_str()) && ok;
    registryReleaseAll();
    setReportSink(nullptr);
    return ok ? 0 : 1;
}

int dump(int argc, char** argv) {
    if (argc != 3) return usage();
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "stavora: %s: cannot be opened\n", argv[2]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::string text, error;
    if (!describeDatabase(bytes.data(), bytes.size(), text, error)) {
        std::fprintf(stderr, "stavora: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Rows and notices are UTF-8 lines ending in LF on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc < 2) return usage();
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usageText, stdout);
        std::fputs("\n", stdout);
        std::fputs(helpText, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("stavora " STAVORA_VERSION);
        return 0;
    }
    if (std::strcmp(argv[1], "convert") == 0) return convert(argc, argv);
    if (std::strcmp(argv[1], "dump") == 0) return dump(argc, argv);
    return usage();
}
