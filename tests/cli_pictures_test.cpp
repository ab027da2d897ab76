// "stavora dump --pictures": real BMPs imported through the converter, the database dumped with
// its pictures, and every PNG decoded by ImageMagick and compared with the bits the database
// stores and with the picture that was drawn.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/route.h"
#include "tests/cli_run.h"
#include "tests/support.h"

namespace {

std::string capture(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return pclose(pipe) == 0 ? out : "";
}

// The distribution's own ImageMagick where it is there: a `convert` earlier on the PATH may be
// something else.
std::string magick() {
    return access("/usr/bin/convert-im6.q16", X_OK) == 0 ? "/usr/bin/convert-im6.q16" : "convert";
}

// A picture as rows of '#' (black) and '.' (white), top first.
struct Picture {
    int width = -1, height = -1;
    std::vector<std::string> rows;
    bool operator==(const Picture& o) const {
        return width == o.width && height == o.height && rows == o.rows;
    }
};

void PrintTo(const Picture& p, std::ostream* out) {
    *out << p.width << "x" << p.height;
    for (const std::string& row : p.rows) *out << "\n" << row;
}

Picture drawn(const std::vector<std::string>& rows) {
    return {rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
            rows};
}

// What ImageMagick reads from a PNG: its size, and every pixel as eight-bit grey, '?' for one
// that is neither black nor white. Width -1 when it cannot read the file.
Picture decodePng(const std::string& path) {
    Picture p;
    const std::string size = capture(magick() + " '" + path + "' -format '%w %h' info:");
    if (std::sscanf(size.c_str(), "%d %d", &p.width, &p.height) != 2) return {};
    const std::string grey = capture(magick() + " '" + path + "' -depth 8 gray:-");
    if (grey.size() != static_cast<size_t>(p.width) * p.height) return {};
    for (int y = 0; y < p.height; ++y) {
        std::string row;
        for (int x = 0; x < p.width; ++x) {
            const unsigned char v = static_cast<unsigned char>(grey[y * p.width + x]);
            row += v == 0 ? '#' : v == 255 ? '.' : '?';
        }
        p.rows.push_back(row);
    }
    return p;
}

// The bits the database stores for the picture of record `number`, read straight from the
// record: a route's or station's map follows its record lists, a guide's picture its name.
Picture storedPicture(const std::string& db, unsigned number, const std::string& kind) {
    auto u8 = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(db.at(at))); };
    auto u16 = [&](size_t at) { return u8(at) << 8 | u8(at + 1); };
    size_t at = u16(78 + 8 * number) << 16 | u16(78 + 8 * number + 2);
    at += 1 + u8(at);  // the name
    const int lists = kind == "route" ? 1 : kind == "station" ? 2 : 0;
    for (int i = 0; i < lists; ++i) at += 2 + 2 * u16(at);
    Picture p{static_cast<int>(u16(at + 2)), static_cast<int>(u16(at + 4)), {}};
    const size_t rowBytes = monoRowBytes(p.width);
    at += 6;
    for (int y = 0; y < p.height; ++y) {
        std::string row;
        for (int x = 0; x < p.width; ++x) {
            row += u8(at + y * rowBytes + x / 8) & (0x80 >> (x % 8)) ? '#' : '.';
        }
        p.rows.push_back(row);
    }
    return p;
}

// No flip, mirror, inversion or change of bit order within a byte leaves this as it was.
std::vector<std::string> pattern(int width, int height) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += (x * 7 + y * 13 + x * y * 5) % 11 < 5 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// The picture lines that name a file: record number, kind and file name, from lines such as
// `  guide 5 "name", picture 80x60, 600 bytes, file pics/0005-guide.png`.
struct NamedFile {
    unsigned record;
    std::string kind, path;
};

std::vector<NamedFile> namedFiles(const std::string& dump) {
    std::vector<NamedFile> files;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const size_t file = line.find(", file ");
        if (file == std::string::npos) continue;
        std::istringstream words(line);
        NamedFile named;
        words >> named.kind >> named.record;
        named.path = line.substr(file + 7);
        files.push_back(named);
    }
    return files;
}

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The dump without the file names: what plain "stavora dump" prints.
std::string withoutFiles(std::string dump) {
    for (size_t at; (at = dump.find(", file ")) != std::string::npos;) {
        dump.erase(at, dump.find('\n', at) - at);
    }
    return dump;
}

const std::string sample = STAVORA_SOURCE_DIR "/examples/sample/minato.tdf";

TEST(DumpPictures, WritesTheSamplesPicturesAsStored) {
    TempFolder folder;
    ASSERT_EQ(run("convert '" + sample + "'", folder.path).status, 0);
    const std::string db = readFile(folder.file("StavoraDB.PDB"));

    Outcome dump = run("dump --pictures pics StavoraDB.PDB", folder.path);
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(withoutFiles(dump.out), run("dump StavoraDB.PDB", folder.path).out);
    EXPECT_NE(dump.out.find("route 1 \"みなと臨海線\", map 160x160, 3200 bytes, file "
                            "pics/0001-route.png\n"),
              std::string::npos)
        << dump.out;

    // The route map, four station maps and three guide pictures, each named on its line.
    const std::vector<NamedFile> named = namedFiles(dump.out);
    EXPECT_EQ(named.size(), 8u);
    std::set<std::string> expectedNames;
    for (const NamedFile& f : named) {
        SCOPED_TRACE(f.path);
        char name[32];
        std::snprintf(name, sizeof name, "pics/%04u-%s.png", f.record, f.kind.c_str());
        EXPECT_EQ(f.path, name);
        expectedNames.insert(f.path.substr(5));
        const Picture stored = storedPicture(db, f.record, f.kind);
        EXPECT_GT(stored.width, 0);
        EXPECT_EQ(decodePng(folder.file(f.path)), stored);
    }
    EXPECT_EQ(filesIn(folder.file("pics")), expectedNames);
}

// A route file whose pictures are drawn here: odd and even widths, top-down rows, the palette
// either way round, and empty pictures of every kind.
TEST(DumpPictures, ShowsEveryLayoutAsDrawn) {
    TempFolder folder;
    const struct {
        const char* file;
        std::vector<std::string> rows;
        BmpRows order;
        BmpPalette palette;
    } bmps[] = {
        {"route.bmp", pattern(17, 5), BmpRows::bottomUp, BmpPalette::blackFirst},
        {"station1.bmp", pattern(33, 4), BmpRows::topDown, BmpPalette::blackFirst},
        {"reversed.bmp", pattern(31, 3), BmpRows::bottomUp, BmpPalette::whiteFirst},
        {"both.bmp", pattern(1, 7), BmpRows::topDown, BmpPalette::whiteFirst},
        {"wide.bmp", pattern(16, 2), BmpRows::bottomUp, BmpPalette::blackFirst},
        {"nowidth.bmp", pattern(0, 3), BmpRows::bottomUp, BmpPalette::blackFirst},
    };
    for (const auto& b : bmps) folder.write(b.file, monoBmp(b.rows, b.order, b.palette));
    // No rows, so no row gives the width: it is set in the header.
    std::string noHeight = monoBmp({});
    noHeight[18] = 4;
    folder.write("noheight.bmp", noHeight);
    // Station 1 (record 2) has guides 3 to 7; station 2 (record 8) has no map.
    std::string tdf =
        "[路線]\r\n路線名=線\r\n路線図=route.bmp\r\n駅数=2\r\n駅0001=一\r\n"
        "駅0002=二\r\n[一]\r\n駅図=station1.bmp\r\n時刻表数=0\r\n周辺案内数=5\r\n";
    const char* const guides[] = {"reversed.bmp", "both.bmp", "wide.bmp", "nowidth.bmp",
                                  "missing.bmp"};
    for (int g = 0; g < 5; ++g) {
        char key[64];
        std::snprintf(key, sizeof key, "周辺案内%04d", g + 1);
        tdf += std::string(key) + "案内名=g\r\n" + key + "案内図=" + guides[g] + "\r\n" + key +
               "案内文=t\r\n";
    }
    tdf += "[二]\r\n駅図=noheight.bmp\r\n時刻表数=0\r\n周辺案内数=0\r\n";
    folder.write("line.tdf", cp932(tdf));
    Outcome convert = run("convert line.tdf", folder.path);
    ASSERT_EQ(convert.status, 0) << convert.out << convert.err;
    const std::string db = readFile(folder.file("StavoraDB.PDB"));

    // A file of the same name from an earlier dump is replaced.
    folder.write("out/pics/0003-guide.png", "not a picture");
    Outcome dump = run("dump --pictures out/pics/ StavoraDB.PDB", folder.path);
    ASSERT_EQ(dump.status, 0) << dump.err;
    const struct {
        unsigned record;
        const char* kind;
        std::vector<std::string> rows;  // as drawn; empty: no file
    } expected[] = {
        {1, "route", bmps[0].rows}, {2, "station", bmps[1].rows}, {3, "guide", bmps[2].rows},
        {4, "guide", bmps[3].rows}, {5, "guide", bmps[4].rows},   {6, "guide", {}},
        {7, "guide", {}},           {8, "station", {}},
    };
    std::set<std::string> written;
    for (const auto& e : expected) {
        char name[32];
        std::snprintf(name, sizeof name, "%04u-%s.png", e.record, e.kind);
        SCOPED_TRACE(name);
        const std::string line = std::string(e.kind) + " " + std::to_string(e.record) + " ";
        const size_t at = dump.out.find(line);
        ASSERT_NE(at, std::string::npos) << dump.out;
        const std::string text = dump.out.substr(at, dump.out.find('\n', at) - at);
        if (e.rows.empty()) {
            EXPECT_EQ(text.find(", file"), std::string::npos) << text;
            continue;
        }
        EXPECT_NE(text.find(", file out/pics/" + std::string(name)), std::string::npos) << text;
        written.insert(name);
        const Picture png = decodePng(folder.file("out/pics/") + name);
        EXPECT_EQ(png, storedPicture(db, e.record, e.kind));
        EXPECT_EQ(png, drawn(e.rows));
    }
    EXPECT_EQ(filesIn(folder.file("out/pics")), written);
    EXPECT_NE(dump.out.find("station 8 \"二\", map 4x0, 0 bytes\n"), std::string::npos);
    EXPECT_NE(dump.out.find("guide 6 \"g\", picture 0x3, 0 bytes\n"), std::string::npos);
    EXPECT_NE(dump.out.find("guide 7 \"g\", picture 0x0, 0 bytes\n"), std::string::npos);
}

TEST(DumpPictures, ADatabaseOfEmptyPicturesGivesNoFiles) {
    TempFolder folder;
    folder.write("bare.tdf", cp932("[路線]\r\n路線名=線\r\n駅数=1\r\n駅0001=一\r\n[一]\r\n"
                                   "周辺案内数=1\r\n周辺案内0001案内名=g\r\n"));
    run("convert bare.tdf", folder.path);
    ASSERT_TRUE(fileExists(folder.file("StavoraDB.PDB")));
    // A folder two levels deep that is not there yet.
    Outcome dump = run("dump --pictures new/pics StavoraDB.PDB", folder.path);
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, run("dump StavoraDB.PDB", folder.path).out);
    EXPECT_EQ(dump.out.find(", file"), std::string::npos);
    ASSERT_TRUE(std::filesystem::is_directory(folder.file("new/pics")));
    EXPECT_TRUE(filesIn(folder.file("new/pics")).empty());
}

TEST(DumpPictures, AFolderThatCannotBeWrittenFails) {
    TempFolder folder;
    ASSERT_EQ(run("convert '" + sample + "'", folder.path).status, 0);
    folder.write("plain-file", "x");
    // Where the second picture is to go there is a folder: the first is written, then it stops.
    ASSERT_EQ(mkdir(folder.file("pics").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.file("pics/0002-station.png").c_str(), 0755), 0);
    const struct {
        const char* folder;
        std::string error;
    } cases[] = {
        {"plain-file", "stavora: plain-file: the folder cannot be made: Not a directory\n"},
        {"plain-file/pics",
         "stavora: plain-file/pics: the folder cannot be made: Not a directory\n"},
        {"pics", "stavora: pics/0002-station.png: cannot be written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Outcome dump =
            run(std::string("dump --pictures ") + c.folder + " StavoraDB.PDB", folder.path);
        EXPECT_EQ(dump.status, 1);
        EXPECT_EQ(dump.err, c.error);
        EXPECT_EQ(dump.out, "") << "the lines would name files that are not there";
    }
    EXPECT_EQ(filesIn(folder.file("pics")),
              (std::set<std::string>{"0001-route.png", "0002-station.png"}));
    EXPECT_EQ(decodePng(folder.file("pics/0001-route.png")).width, 160);
}

TEST(DumpPictures, APictureWhoseBytesDoNotFitRefusesTheDatabase) {
    TempFolder folder;
    ASSERT_EQ(run("convert '" + sample + "'", folder.path).status, 0);
    std::string db = readFile(folder.file("StavoraDB.PDB"));
    // The route map claims 170 pixels a row: rows of 22 bytes, 3,520 in all, not its 3,200.
    const Picture map = storedPicture(db, 1, "route");
    ASSERT_EQ(map.width, 160);
    size_t at = static_cast<uint8_t>(db[78 + 8 + 2]) << 8 | static_cast<uint8_t>(db[78 + 8 + 3]);
    at += 1 + static_cast<uint8_t>(db[at]);
    at += 2 + 2 * (static_cast<uint8_t>(db[at]) << 8 | static_cast<uint8_t>(db[at + 1]));
    ASSERT_EQ(db.substr(at + 2, 2), std::string("\0\xA0", 2));
    db[at + 3] = static_cast<char>(170);
    folder.write("odd.pdb", db);

    Outcome dump = run("dump --pictures pics odd.pdb", folder.path);
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.out, "");
    EXPECT_EQ(dump.err,
              "stavora: odd.pdb: record 1: the route's picture of 170x160 holds 3200 bytes where "
              "it takes 3520\n");
    EXPECT_FALSE(fileExists(folder.file("pics")));
}

TEST(DumpPictures, RejectsBadArguments) {
    TempFolder folder;
    for (const char* arguments :
         {"dump --pictures", "dump --pictures pics", "dump --pictures pics a.pdb b.pdb",
          "dump --pictures '' a.pdb", "dump --pictures a --pictures b c.pdb",
          "dump --pixels pics a.pdb"}) {
        Outcome r = run(arguments, folder.path);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_NE(r.err.find("usage: stavora"), std::string::npos) << arguments;
    }
    EXPECT_NE(run("--help", folder.path).out.find("dump [--pictures DIR] FILE.PDB"),
              std::string::npos);
    // The option may also follow the database.
    ASSERT_EQ(run("convert '" + sample + "'", folder.path).status, 0);
    EXPECT_EQ(run("dump StavoraDB.PDB --pictures pics", folder.path).status, 0);
    EXPECT_TRUE(fileExists(folder.file("pics/0001-route.png")));
}

}  // namespace
