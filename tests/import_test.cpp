#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "store/route.h"
#include "tests/support.h"

namespace {

// A route file from UTF-8 lines, written in code page 932 with CRLF line ends.
std::string routeFile(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return cp932(text);
}

std::string text(const CountedString* s) {
    return utf8(std::string(countedText(s), countedLength(s)));
}

class Import : public ReportTest {
protected:
    TempFolder folder;
    const std::vector<std::string> dot = {"#."};
    std::string missing(const std::string& path, const std::string& section,
                        const std::string& key) const {
        return "row: " + path + " | ｲﾝﾎﾟｰﾄ | 通知([" + section + "]の" + key +
               "に指定された文字列がありません。)";
    }
    static std::string notFound(const std::string& written) {
        return "row: " + written +
               " | ｲﾝﾎﾟｰﾄ | 通知(ｲﾒｰｼﾞﾌｧｲﾙが見つかりません。ﾃﾞｰﾀ無しとして扱います。)";
    }
    static std::string done(const std::string& path) { return "row: " + path + " | ｲﾝﾎﾟｰﾄ | 成功"; }
    static std::string failed(const std::string& path) {
        return "row: " + path + " | ｲﾝﾎﾟｰﾄ | 失敗";
    }
    const std::string doneNotice = "notice: ｲﾝﾎﾟｰﾄが終了しました。";
    const std::string cannotImport =
        "notice: 指定ﾌｧｲﾙをｲﾝﾎﾟｰﾄできません。\n内容に誤りが無いか確認してください。 (warning)";
};

TEST_F(Import, ReadsAWholeRouteInFileOrder) {
    folder.write("route.bmp", monoBmp({"#..#", ".##."}));
    folder.write("guide.bmp", monoBmp(dot));
    const std::string path = folder.write("line.tdf", routeFile({"[路線]",
                                                                 "路線名=臨海線",
                                                                 "路線図=route.bmp",
                                                                 "駅数=2",
                                                                 "駅0001=港",
                                                                 "駅0002=岬",
                                                                 "[港]",
                                                                 "駅図=none.bmp",
                                                                 "時刻表数=2",
                                                                 "時刻表0001=平日",
                                                                 "時刻表0002=休日",
                                                                 "周辺案内数=1",
                                                                 "周辺案内0001案内名=灯台",
                                                                 "周辺案内0001案内図=guide.bmp",
                                                                 "周辺案内0001案内文=白い灯台",
                                                                 "[平日]",
                                                                 "00=59",
                                                                 "06=5 15(快速) 25",
                                                                 "6=1",
                                                                 "23=50(終電)",
                                                                 "25=1",
                                                                 "[岬]",
                                                                 "駅図=route.bmp"}));
    ASSERT_TRUE(importRouteFile(path.c_str()));
    const std::vector<std::string> expected = {
        notFound("none.bmp"),
        doneNotice,
        done(path),
    };
    EXPECT_EQ(reported(), expected);

    ASSERT_EQ(registryCount(), 1);
    const Route* route = routeAt(0);
    EXPECT_EQ(text(route->name), "臨海線");
    EXPECT_EQ(route->map->width, 4);
    EXPECT_EQ(route->map->height, 2);
    // Padding bits beyond the width are stored inverted like the rest.
    EXPECT_EQ(monoPixels(route->map)[0], 0x9F);
    EXPECT_EQ(monoPixels(route->map)[2], 0x6F);
    ASSERT_EQ(route->stationCount, 2);
    const Station& port = route->stations[0];
    EXPECT_EQ(text(port.name), "港");
    EXPECT_EQ(port.map->size + port.map->width + port.map->height, 0);  // the empty picture
    ASSERT_EQ(port.timetableCount, 2);
    const Timetable& weekday = port.timetables[0];
    // Hours "00" and "25" are never read; "6" is not "06".
    EXPECT_EQ(utf8(timetableText(weekday)), "6: 5 15(快速) 25\n23: 50(終電)");
    EXPECT_EQ(weekday.hourCount, 2);
    EXPECT_EQ(weekday.departureCount, 4);
    EXPECT_EQ(weekday.noteCount, 2);
    EXPECT_EQ(weekday.noteBytes, 8u);
    EXPECT_EQ(port.timetables[1].hourCount, 0);  // "休日" has no section
    EXPECT_EQ(port.timetables[1].hours, nullptr);
    ASSERT_EQ(port.guideCount, 1);
    EXPECT_EQ(text(port.guides[0].text), "白い灯台");
    EXPECT_EQ(port.guides[0].picture->width, 2);
    const Station& cape = route->stations[1];
    EXPECT_EQ(cape.map->width, 4);
    EXPECT_EQ(cape.timetableCount + cape.guideCount, 0);
}

TEST_F(Import, ReportsEveryMissingValueInReadingOrder) {
    const std::string path =
        folder.write("gaps.tdf", routeFile({"[路線]", "駅数=2", "駅1=短い名前", "駅0002=", "[]",
                                            "時刻表数=1", "周辺案内数=1"}));
    ASSERT_TRUE(importRouteFile(path.c_str()));
    // Station 1's key lacks its leading zeros; station 2's name is empty, so its section is the
    // one with the empty name, which holds only what comes before any section: nothing.
    const std::vector<std::string> expected = {
        missing(path, "路線", "路線名"),
        notFound(""),
        missing(path, "路線", "駅0001"),
        notFound(""),
        missing(path, "路線", "駅0002"),
        notFound(""),
        doneNotice,
        done(path),
    };
    EXPECT_EQ(reported(), expected);
    EXPECT_EQ(routeAt(0)->stationCount, 2);
    EXPECT_EQ(routeAt(0)->stations[1].timetableCount, 0);
}

// Inside a station the reads go timetables first, then each guide's name, picture and text: the
// rows come in that order, so swapping two reads would reorder them.
TEST_F(Import, ReadsAStationInItsOrder) {
    const std::string path =
        folder.write("order.tdf", routeFile({"[路線]", "路線名=線", "路線図=", "駅数=1",
                                             "駅0001=駅", "[駅]", "時刻表数=1", "周辺案内数=1"}));
    ASSERT_TRUE(importRouteFile(path.c_str()));
    const std::vector<std::string> expected = {
        notFound(""),  // the route map
        notFound(""),  // the station's picture
        missing(path, "駅", "時刻表0001"),
        missing(path, "駅", "周辺案内0001案内名"),
        notFound(""),  // the guide's picture
        missing(path, "駅", "周辺案内0001案内文"),
        doneNotice,
        done(path),
    };
    EXPECT_EQ(reported(), expected);
}

TEST_F(Import, ReadsCountsAsTheirLowEightBitsAndSharedSections) {
    const std::string path = folder.write(
        "counts.tdf", routeFile({"[路線]", "路線名=線", "路線図=", "駅数=2", "駅0001=同じ",
                                 "駅0002=同じ", "[同じ]", "駅図=", "時刻表数=257", "時刻表0001=表",
                                 "周辺案内数=300", "[表]", "07=1 2"}));
    ASSERT_TRUE(importRouteFile(path.c_str()));
    const Route* route = routeAt(0);
    for (int s = 0; s < 2; ++s) {
        const Station& station = route->stations[s];
        EXPECT_EQ(text(station.name), "同じ");
        EXPECT_EQ(station.timetableCount, 1);
        EXPECT_EQ(station.guideCount, 44);
        EXPECT_EQ(timetableText(station.timetables[0]), "7: 1 2");
    }
    // Every guide draws its three rows: 2 stations x 44 guides.
    size_t guideRows = 0;
    for (const std::string& line : reported()) {
        if (line.find("周辺案内") != std::string::npos) ++guideRows;
    }
    EXPECT_EQ(guideRows, 2u * 44u * 2u);  // the name and text rows; picture rows name no key
}

TEST_F(Import, CutsTextsToWhatALengthByteHolds) {
    std::string dbcs;
    for (int i = 0; i < 129; ++i) dbcs += "あ";  // 258 bytes in code page 932
    const std::string path = folder.write(
        "long.tdf",
        routeFile({"[路線]", "路線名=" + dbcs, "路線図=", "駅数=2",
                   "駅0001=" + std::string(255, 'a'), "駅0002=" + std::string(256, 'b')}));
    ASSERT_TRUE(importRouteFile(path.c_str()));
    const Route* route = routeAt(0);
    EXPECT_EQ(countedLength(route->name), 254);  // 127 characters: 255 would split one
    EXPECT_EQ(countedLength(route->stations[0].name), 255);
    EXPECT_EQ(countedLength(route->stations[1].name), 255);
    EXPECT_EQ(countedText(route->stations[1].name)[255], '\0');
}

// A failed import reports the picture, then the notice, then the failure, and leaves the store
// as it was.
TEST_F(Import, AnUnusablePictureFailsTheWholeImport) {
    registryAdd(makeRoute("kept", {}));
    folder.write("eight.bmp", [&] {
        std::string bmp = monoBmp(dot);
        bmp[28] = 8;
        return bmp;
    }());
    folder.write("text.bmp", "not a picture");
    const struct {
        std::string picture, row;
    } cases[] = {
        {"eight.bmp", "中止(ﾓﾉｸﾛﾋﾞｯﾄﾏｯﾌﾟを指定してください。)"},
        {"text.bmp", "中止(ﾌｧｲﾙﾌｫｰﾏｯﾄが異なります。)"},
    };
    for (const auto& c : cases) {
        recorder.entries.clear();
        const std::string path = folder.write(
            "bad.tdf", routeFile({"[路線]", "路線名=線", "路線図=" + c.picture, "駅数=1"}));
        EXPECT_FALSE(importRouteFile(path.c_str()));
        EXPECT_EQ(reported(),
                  (std::vector<std::string>{"row: " + c.picture + " | ｲﾝﾎﾟｰﾄ | " + c.row,
                                            cannotImport, failed(path)}));
        EXPECT_EQ(registryCount(), 1);
    }
}

// An unreadable route file is not an empty route that imported successfully.
TEST_F(Import, AnUnreadableRouteFileIsNotImported) {
    const std::string path = folder.file("absent.tdf");
    EXPECT_FALSE(importRouteFile(path.c_str()));
    EXPECT_EQ(reported(), (std::vector<std::string>{cannotImport, failed(path)}));
    EXPECT_FALSE(importRouteFile(folder.path.c_str()));  // a folder is no route file
    EXPECT_EQ(registryCount(), 0);
}

TEST_F(Import, AFullStoreStillReadsTheFileWhole) {
    const std::string path =
        folder.write("one.tdf", routeFile({"[路線]", "路線名=線", "路線図=gone.bmp"}));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(importRouteFile(path.c_str()));
    recorder.entries.clear();
    EXPECT_FALSE(importRouteFile(path.c_str()));
    EXPECT_EQ(reported(), (std::vector<std::string>{
                              notFound("gone.bmp"),
                              "notice: 登録数を超えました。\nこれ以上登録できません。 (warning)",
                              failed(path)}));
    EXPECT_EQ(registryCount(), 100);
}

// Pictures are found beside the route file wherever the program runs from, and a bundle copied
// from Windows (backslashes, code page 932 names, any letter case) still finds its pictures.
TEST_F(Import, FindsPicturesTheWayAWindowsBundleNamesThem) {
    folder.write("bundle/pics/Map.BMP", monoBmp(dot));
    folder.write(std::string("bundle/表示/駅.bmp"), monoBmp(dot));  // UTF-8 names on disk
    const std::string path = folder.write(
        "bundle/line.tdf", routeFile({"[路線]", "路線名=線", "路線図=pics\\map.bmp", "駅数=1",
                                      "駅0001=駅", "[駅]", "駅図=表示\\駅.bmp"}));
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_TRUE(importRouteFile(path.c_str()));
    ASSERT_EQ(chdir(previous), 0);
    free(previous);
    EXPECT_EQ(reported(), (std::vector<std::string>{doneNotice, done(path)}));
    EXPECT_EQ(routeAt(0)->map->width, 2);
    EXPECT_EQ(routeAt(0)->stations[0].map->width, 2);
}

// Names on disk may be code page 932 bytes (as unzip leaves those of an archive made on Windows)
// or UTF-8. A name not there as written is matched ignoring ASCII case character by character,
// so that the second byte of a two-byte character is never taken for a letter (ア is 0x83 0x41,
// ヂ 0x83 0x61); of several names that match alike, the smallest in byte order is read, in
// whatever order the folder lists them.
TEST_F(Import, MatchesPictureNamesByCharacter) {
    const std::string a = cp932("ア"), di = cp932("ヂ");
    const struct {
        std::vector<std::string> onDisk;  // in the order they are made; the i-th is i + 1 wide
        std::string written;              // UTF-8: the route file holds it in code page 932
        int width;                        // of the picture read, 0 when none is
    } cases[] = {
        {{di + ".bmp"}, "ア.bmp", 0},
        {{a + ".bmp"}, "ヂ.bmp", 0},
        {{di + ".bmp"}, "ヂ.bmp", 1},
        {{a + ".bmp"}, "ア.BMP", 1},
        {{"ア.bmp"}, "ア.BMP", 1},  // a UTF-8 name on disk
        {{a + ".bmp", di + ".bmp"}, "ヂ.BMP", 2},
        {{di + "/p.bmp"}, "ア\\p.bmp", 0},
        {{a + "/P.bmp"}, "ア\\p.bmp", 1},
        {{"Map.bmp", "MAP.bmp"}, "map.bmp", 2},
        {{"MAP.bmp", "Map.bmp"}, "map.bmp", 1},
        {{"MAP.bmp", "map.bmp"}, "map.bmp", 2},  // the name as written comes first
        {{"map.bmp", "MAP.bmp"}, "map.bmp", 1},
        {{"Pics/M.bmp", "PICS/M.bmp"}, "pics\\m.bmp", 2},
    };
    for (const auto& c : cases) {
        registryReleaseAll();
        recorder.entries.clear();
        TempFolder bundle;
        for (size_t i = 0; i < c.onDisk.size(); ++i) {
            bundle.write(c.onDisk[i], monoBmp({std::string(i + 1, '#')}));
        }
        const std::string path =
            bundle.write("line.tdf", routeFile({"[路線]", "路線名=線", "路線図=" + c.written}));
        ASSERT_TRUE(importRouteFile(path.c_str())) << c.written;
        std::vector<std::string> expected = {doneNotice, done(path)};
        if (c.width == 0) expected.insert(expected.begin(), notFound(c.written));
        EXPECT_EQ(reported(), expected) << c.written;
        EXPECT_EQ(routeAt(0)->map->width, c.width) << c.written << " in " << c.onDisk.front();
    }
}

TEST_F(Import, TheSameFileTwiceIsTwoRoutes) {
    const std::string path =
        folder.write("twice.tdf", routeFile({"[路線]", "路線名=線", "路線図="}));
    EXPECT_TRUE(importRouteFile(path.c_str()));
    EXPECT_TRUE(importRouteFile(path.c_str()));
    EXPECT_EQ(registryCount(), 2);
}

// Import then export: the database holds exactly what the route file said.
TEST_F(Import, ExportsWhatWasImported) {
    folder.write("m.bmp", monoBmp({"#...............#"}));
    const std::string path = folder.write(
        "small.tdf",
        routeFile({"[路線]", "路線名=線", "路線図=m.bmp", "駅数=1", "駅0001=駅", "[駅]",
                   "駅図=", "時刻表数=1", "時刻表0001=表", "[表]", "08=5(快) 40"}));
    ASSERT_TRUE(importRouteFile(path.c_str()));
    ASSERT_TRUE(exportDatabase(folder.path.c_str()));
    const std::string file = readFile(folder.file("StavoraDB.PDB"));
    const std::string route =
        cp932("\x02線") + std::string("\0\x01\0\x02\0\x04\0\x11\0\x01", 10) +
        std::string("\x80\0\xFF\xFF", 4);  // padding bits read as black, as stored
    EXPECT_EQ(databaseRecord(file, 1), route);
    const std::string timetable = cp932("\x02表") + std::string("\x01\x08\x02\x05\x01\x02", 6) +
                                  cp932("快") + std::string("\x28\0", 2);
    EXPECT_EQ(databaseRecord(file, 3), timetable);
    EXPECT_EQ(file.size(), 80u + 4 * 8 + 4 + route.size() + (3 + 2 + 2 + 2 + 6) + timetable.size());
}

// A FIFO, a folder or a device named as a picture is a picture that cannot be opened, and
// nothing waits on it; named as the route file, it is a route file that cannot be read.
TEST_F(Import, SpecialFilesAreNeitherPicturesNorRouteFiles) {
    const std::string fifo = folder.file("fifo.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.file("folder.bmp").c_str(), 0755), 0);
    for (const std::string& picture :
         {fifo, folder.file("folder.bmp"), std::string("/dev/zero"), std::string("/dev/null")}) {
        recorder.entries.clear();
        registryReleaseAll();
        const std::string path =
            folder.write("line.tdf", routeFile({"[路線]", "路線名=線", "路線図=" + picture}));
        EXPECT_TRUE(importRouteFile(path.c_str())) << picture;
        EXPECT_EQ(reported(),
                  (std::vector<std::string>{notFound(picture), doneNotice, done(path)}));
        EXPECT_EQ(routeAt(0)->map->size + routeAt(0)->map->width, 0) << picture;
    }
    for (const std::string& route : {fifo, folder.file("folder.bmp"), std::string("/dev/zero")}) {
        recorder.entries.clear();
        EXPECT_FALSE(importRouteFile(route.c_str())) << route;
        EXPECT_EQ(reported(), (std::vector<std::string>{cannotImport, failed(route)}));
    }
}

// A path deeper than the resolver follows is not found, never cut short to the file at the depth
// it stops at.
TEST_F(Import, APicturePathTooDeepToFollowIsNotFound) {
    std::string levels;
    for (int i = 0; i < 127; ++i) levels += "d/";
    folder.write(levels + "p", monoBmp(dot));  // component 128
    const std::vector<std::string> written = {levels + "p", levels + "p/q"};
    const std::string path =
        folder.write("deep.tdf", routeFile({"[路線]", "路線名=線", "路線図=" + written[0], "駅数=1",
                                            "駅0001=駅", "[駅]", "駅図=" + written[1]}));
    ASSERT_TRUE(importRouteFile(path.c_str()));
    EXPECT_EQ(reported(), (std::vector<std::string>{notFound(written[1]), doneNotice, done(path)}));
    EXPECT_EQ(routeAt(0)->map->width, 2);
    EXPECT_EQ(routeAt(0)->stations[0].map->width, 0);
}

// The BMP's own header, not the file's size, says how far a picture is read: a picture padded
// to 3 GiB (a sparse file: no disk is spent) is stored as quickly as the picture alone, and rows
// placed far beyond the headers are read from there.
TEST_F(Import, ReadsAPictureOnlyAsFarAsItsRowsReach) {
    const std::vector<std::string> picture = {"#..#", ".##.", "####"};
    const std::string plain = monoBmp(picture);
    folder.write("padded.bmp", plain);
    ASSERT_EQ(truncate(folder.file("padded.bmp").c_str(), 3LL << 30), 0);

    const uint32_t farOffset = 0x80000000u;  // rows 2 GiB into the file
    std::string headers = plain.substr(0, 62);
    for (int i = 0; i < 4; ++i) headers[10 + i] = static_cast<char>(farOffset >> (8 * i));
    folder.write("far.bmp", headers);
    {
        int fd = open(folder.file("far.bmp").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string rows = plain.substr(62);
        ASSERT_EQ(pwrite(fd, rows.data(), rows.size(), farOffset),
                  static_cast<ssize_t>(rows.size()));
        close(fd);
    }
    // The same, cut inside its last row.
    folder.write("far-cut.bmp", headers);
    ASSERT_EQ(truncate(folder.file("far-cut.bmp").c_str(), farOffset + 8), 0);

    const std::string path =
        folder.write("padded.tdf", routeFile({"[路線]", "路線名=線", "路線図=padded.bmp", "駅数=1",
                                              "駅0001=駅", "[駅]", "駅図=far.bmp"}));
    ASSERT_TRUE(importRouteFile(path.c_str()));
    EXPECT_EQ(reported(), (std::vector<std::string>{doneNotice, done(path)}));
    for (const MonoImage* map : {routeAt(0)->map, routeAt(0)->stations[0].map}) {
        EXPECT_EQ(map->width, 4);
        EXPECT_EQ(map->height, 3);
        EXPECT_EQ(monoPixels(map)[0], 0x9F);  // #..# with the padding bits black
        EXPECT_EQ(monoPixels(map)[4], 0xFF);
    }

    recorder.entries.clear();
    const std::string cut =
        folder.write("cut.tdf", routeFile({"[路線]", "路線名=線", "路線図=far-cut.bmp"}));
    EXPECT_FALSE(importRouteFile(cut.c_str()));
    EXPECT_EQ(reported(), (std::vector<std::string>{
                              "row: far-cut.bmp | ｲﾝﾎﾟｰﾄ | 中止(ﾌｧｲﾙﾌｫｰﾏｯﾄが異なります。)",
                              cannotImport, failed(cut)}));
}

// A Huffman-coded one-bit OS/2 picture (compression 3) holds codes, not pixels: refused, and
// the route with it.
TEST_F(Import, ACompressedPictureFailsTheImport) {
    std::string coded = monoBmp(dot);
    coded[30] = 3;
    folder.write("coded.bmp", coded);
    const std::string path =
        folder.write("coded.tdf", routeFile({"[路線]", "路線名=線", "路線図=coded.bmp"}));
    EXPECT_FALSE(importRouteFile(path.c_str()));
    EXPECT_EQ(reported(),
              (std::vector<std::string>{"row: coded.bmp | ｲﾝﾎﾟｰﾄ | 中止(ﾌｧｲﾙﾌｫｰﾏｯﾄが異なります。)",
                                        cannotImport, failed(path)}));
    EXPECT_EQ(registryCount(), 0);
}

}  // namespace
