#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "export/pdb_writer.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "store/route.h"
#include "tests/seams/fault_switches.h"
#include "tests/support.h"

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

std::string header(int records) {
    std::string h = "StavoraDB" + std::string(23, '\0');
    h += bytes({0x00, 0x08, 0x00, 0x01, 0x06, 0xD1, 0x44, 0xAE, 0x06, 0xD1, 0x44, 0xAE});
    h += std::string(16, '\0') + "DataSTVR" + std::string(8, '\0');
    return h + bytes({records >> 8, records & 0xFF});
}

std::string entry(int offset, int number) {
    return bytes({0, 0, offset >> 8, offset & 0xFF, 0x40, 0, number >> 8, number & 0xFF});
}

// Gives a timetable one hour, 23, of `count` departures (minutes 0, 1, ...), each with a note of
// 255 bytes; returns the hour as the database holds it.
std::string fillOneHour(Timetable& t, int count) {
    const uint32_t noteBytes = 255u * static_cast<uint32_t>(count);
    t.hours = static_cast<TimetableHour*>(zeroAlloc(timetableBlockBytes(1, count, noteBytes)));
    if (!t.hours) throw std::bad_alloc();
    t.hourCount = 1;
    t.departureCount = static_cast<uint16_t>(count);
    t.noteCount = static_cast<uint16_t>(count);
    t.noteBytes = noteBytes;
    t.hours[0] = {23, static_cast<uint8_t>(count)};
    std::string hour = bytes({23, count});
    for (int e = 0; e < count; ++e) {
        timetableDepartures(t)[e] = {static_cast<uint8_t>(e), 255};
        const std::string note(255, static_cast<char>('a' + e % 26));
        std::memcpy(timetableNotes(t) + 255 * e, note.data(), note.size());
        hour += bytes({e, 1, 255}) + note;
    }
    return hour;
}

class Export : public ReportTest {
protected:
    TempFolder folder;
    std::string database() const { return folder.file("StavoraDB.PDB"); }
    // No temporary file is left beside the database, whatever the export's outcome.
    bool noTemporaryLeft() const { return temporaryFiles(folder.path).empty(); }
    std::string row(const std::string& result) const {
        return "row: " + database() + " | ｴｸｽﾎﾟｰﾄ | " + result;
    }
};

TEST_F(Export, WritesOneRouteWithoutStations) {
    registryAdd(makeRoute("abc", {}));
    ASSERT_TRUE(exportDatabase(folder.path.c_str()));
    const std::string expected = header(2) + entry(96, 0) + entry(100, 1) + bytes({0, 0}) +
                                 bytes({0, 1, 0, 1}) +
                                 "\x03"
                                 "abc" +
                                 std::string(8, '\0');
    EXPECT_EQ(expected.size(), 112u);
    EXPECT_EQ(readFile(database()), expected);
    EXPECT_EQ(reported(),
              (std::vector<std::string>{"notice: ｴｸｽﾎﾟｰﾄが終了しました。", row("成功")}));
    EXPECT_TRUE(noTemporaryLeft());
}

TEST_F(Export, NumbersRecordsInTreeOrder) {
    Route* first = makeRoute("r1", {{2, 1}, {0, 0}});
    registryAdd(first);
    registryAdd(makeRoute("r2", {}));
    ASSERT_TRUE(exportDatabase(folder.path.c_str()));
    const std::string expected =
        header(8) + entry(144, 0) + entry(150, 1) + entry(165, 2) + entry(184, 3) + entry(187, 4) +
        entry(190, 5) + entry(199, 6) + entry(212, 7) + bytes({0, 0}) +
        bytes({0, 2, 0, 1, 0, 7}) +                                    // directory
        "\x02r1" + bytes({0, 2, 0, 2, 0, 6}) + std::string(6, '\0') +  // route 1
        "\x02s1" + bytes({0, 2, 0, 3, 0, 4, 0, 1, 0, 5}) + std::string(6, '\0') + "\x01t" +
        bytes({0}) + "\x01t" + bytes({0}) +                      // timetables: no hours
        "\x01g" + std::string(6, '\0') + bytes({0}) +            // guide
        "\x02s2" + bytes({0, 0, 0, 0}) + std::string(6, '\0') +  // station without items
        "\x02r2" + bytes({0, 0}) + std::string(6, '\0');         // route 2
    EXPECT_EQ(readFile(database()), expected);
    EXPECT_EQ(first->recordIndex, 1u);
    EXPECT_EQ(first->stations[1].recordIndex, 6u);
    EXPECT_EQ(first->stations[0].guides[0].recordIndex, 5u);
    EXPECT_EQ(routeAt(1)->recordIndex, 7u);
}

TEST_F(Export, EncodesHoursNotesAndPictures) {
    Route* route = makeRoute("r", {{1, 1}});
    Timetable& t = route->stations[0].timetables[0];
    // Hour 6: minute 5, minute 10 with "note"; hour 8: minute 0 with "n", minute 59.
    t.hours = static_cast<TimetableHour*>(zeroAlloc(timetableBlockBytes(2, 4, 5)));
    ASSERT_NE(t.hours, nullptr);
    t.hourCount = 2;
    t.departureCount = 4;
    t.noteCount = 2;
    t.noteBytes = 5;
    t.hours[0] = {6, 2};
    t.hours[1] = {8, 2};
    Departure* d = timetableDepartures(t);
    d[0] = {5, 0};
    d[1] = {10, 4};
    d[2] = {0, 1};
    d[3] = {59, 0};
    std::memcpy(timetableNotes(t), "noten", 5);
    Guide& g = route->stations[0].guides[0];
    zeroFree(g.picture);
    g.picture = makePicture(17, 2, 0xA5);
    zeroFree(g.text);
    g.text = makeText("text");
    registryAdd(route);
    ASSERT_TRUE(exportDatabase(folder.path.c_str()));
    const std::string file = readFile(database());
    const std::string timetable = "\x01t" + bytes({2, 6, 2, 5, 0, 10, 1, 4}) + "note" +
                                  bytes({8, 2, 0, 1, 1}) + "n" + bytes({59, 0});
    const std::string guide =
        "\x01g" + bytes({0, 8, 0, 17, 0, 2}) + std::string(8, '\xA5') + "\x04text";
    EXPECT_EQ(databaseRecord(file, 3), timetable);
    EXPECT_EQ(databaseRecord(file, 4), guide);
    EXPECT_EQ(file.size(), 80u + 5 * 8 + 4 + (2 + 2 + 2 + 6) + (3 + 2 + 2 + 2 + 2 + 6) +
                               timetable.size() + guide.size());
}

// The longest hour the counts allow (255 departures, each with a 255-byte note: 65,792 bytes) is
// written whole where it crosses the end of one of the writer's 64 KiB writes: a route map of
// 65,520 bytes comes first.
TEST_F(Export, WritesTheLongestHourWhole) {
    Route* route = makeRoute("r", {{1, 1}});
    zeroFree(route->map);
    route->map = makePicture(1008, 520, 0x3C);
    const std::string hour = fillOneHour(route->stations[0].timetables[0], 255);
    ASSERT_EQ(hour.size(), 65792u);
    registryAdd(route);
    ASSERT_TRUE(exportDatabase(folder.path.c_str()));
    const std::string file = readFile(database());
    EXPECT_EQ(databaseRecord(file, 1).substr(12), std::string(65520, '\x3C'));
    EXPECT_EQ(databaseRecord(file, 3), "\x01t" + bytes({1}) + hour);
    EXPECT_EQ(databaseRecord(file, 4), "\x01g" + std::string(7, '\0'));
}

// An independent reader of the database format agrees with what was written.
TEST_F(Export, IsReadByPalmPdb) {
    registryAdd(makeRoute("r1", {{2, 1}, {0, 0}}));
    registryAdd(makeRoute("r2", {}));
    ASSERT_TRUE(exportDatabase(folder.path.c_str()));
    EXPECT_EQ(palmPdbSummary(database()),
              "StavoraDB Data STVR 8\n0:6 1:15 2:19 3:3 4:3 5:9 6:13 7:11 \n");
}

// A database written over an older one, longer or shorter, is byte for byte the one written into
// a folder where none was.
TEST_F(Export, ReplacesTheDatabaseWithExactlyTheNewOne) {
    registryAdd(makeRoute("abc", {{1, 1}}));
    TempFolder fresh;
    ASSERT_TRUE(exportDatabase(fresh.path.c_str()));
    const std::string expected = readFile(fresh.file("StavoraDB.PDB"));
    ASSERT_EQ(expected.substr(0, 9), "StavoraDB");
    const std::string older[] = {
        std::string(expected.size() * 3, 'o'),  // longer than the new one
        "short",
        expected,  // the same export again
    };
    for (const std::string& old : older) {
        folder.write("StavoraDB.PDB", old);
        ASSERT_TRUE(exportDatabase(folder.path.c_str())) << old.size();
        EXPECT_EQ(readFile(database()), expected) << "over " << old.size() << " bytes";
        EXPECT_TRUE(noTemporaryLeft());
    }
}

// A failed export must not cost the user the database already in the folder. A name that
// cannot be replaced is a file that cannot be created, as the user would see it had the file
// been created in place.
TEST_F(Export, AFailedWriteOrReplaceKeepsTheOldDatabase) {
    const std::string old = "the database of yesterday";
    registryAdd(makeRoute("abc", {{1, 1}}));
    const std::vector<std::string> writeFailed = {
        "notice: ﾌｧｲﾙの書き込みに失敗しました。 (warning)",
        row("失敗(ﾌｧｲﾙの書き込みに失敗しました。)")};
    const std::vector<std::string> cannotCreate = {"notice: ﾌｧｲﾙが作成できません。 (warning)",
                                                   row("失敗(ﾌｧｲﾙが作成できません。)")};
    enum Kind { failedWrite, failedReplace, readOnly, folderInTheWay };
    const struct {
        Kind kind;
        const std::vector<std::string>& expected;
    } cases[] = {{failedWrite, writeFailed},
                 {failedReplace, cannotCreate},
                 {readOnly, cannotCreate},
                 {folderInTheWay, cannotCreate}};
    for (const auto& c : cases) {
        recorder.entries.clear();
        if (c.kind == folderInTheWay) {
            ASSERT_EQ(std::remove(database().c_str()), 0);
            folder.write("StavoraDB.PDB/inside", old);
        } else {
            folder.write("StavoraDB.PDB", old);
        }
        if (c.kind == failedWrite) failWriteAt(1);
        if (c.kind == failedReplace) failNextReplace(true);
        if (c.kind == readOnly) chmod(database().c_str(), 0444);
        EXPECT_FALSE(exportDatabase(folder.path.c_str())) << c.kind;
        EXPECT_EQ(readFile(c.kind == folderInTheWay ? database() + "/inside" : database()), old);
        EXPECT_TRUE(noTemporaryLeft()) << c.kind;
        EXPECT_EQ(reported(), c.expected) << c.kind;
        if (c.kind == readOnly) chmod(database().c_str(), 0644);
    }
}

// The handheld holds records of at most 65,505 bytes: the database is written all the same, with
// a row for every larger record by its own name, and one warning before the final notice.
TEST_F(Export, TellsOfRecordsTheHandheldCannotHold) {
    enum Kind { route, station, guide };
    // Record sizes with a 16-pixel-wide picture of h rows (2h bytes): route "ab" with no
    // stations, 3 + 2 + 6 + 2h; station "s1" with no items, 3 + 2 + 2 + 6 + 2h; guide "g" with
    // an empty text, 2 + 6 + 2h + 1. One more byte of name makes the next size.
    const struct {
        Kind kind;
        std::string name;
        uint16_t rows;
        uint32_t size;
    } cases[] = {
        {route, "ab", 32747, 65505},    {route, "abc", 32747, 65506}, {station, "s1", 32746, 65505},
        {station, "s12", 32746, 65506}, {guide, "g", 32748, 65505},   {guide, "gg", 32748, 65506},
    };
    for (const auto& c : cases) {
        registryReleaseAll();
        recorder.entries.clear();
        Route* r = makeRoute(c.kind == route ? c.name : "r",
                             c.kind == route
                                 ? std::vector<std::pair<int, int>>{}
                                 : std::vector<std::pair<int, int>>{{0, c.kind == guide ? 1 : 0}});
        MonoImage** picture = c.kind == route     ? &r->map
                              : c.kind == station ? &r->stations[0].map
                                                  : &r->stations[0].guides[0].picture;
        zeroFree(*picture);
        *picture = makePicture(16, c.rows, 0x5A);
        if (c.kind == station) {
            zeroFree(r->stations[0].name);
            r->stations[0].name = makeText(c.name);
        }
        if (c.kind == guide) {
            zeroFree(r->stations[0].guides[0].name);
            r->stations[0].guides[0].name = makeText(c.name);
        }
        registryAdd(r);
        ASSERT_TRUE(exportDatabase(folder.path.c_str())) << c.name;
        std::vector<std::string> expected;
        if (c.size > 65505) {
            expected.push_back(
                "row: " + c.name +
                " | ｴｸｽﾎﾟｰﾄ | 通知(ﾚｺｰﾄﾞが大きすぎます。ﾊﾝﾄﾞﾍﾙﾄﾞに転送できません。)");
            expected.push_back("notice: ﾊﾝﾄﾞﾍﾙﾄﾞに転送できないﾚｺｰﾄﾞがあります。 (warning)");
        }
        expected.push_back("notice: ｴｸｽﾎﾟｰﾄが終了しました。");
        expected.push_back(row("成功"));
        EXPECT_EQ(reported(), expected) << c.name;
        // Palm::PDB reads the record at the size the case says.
        const std::string summary = palmPdbSummary(database());
        const int number = c.kind == route ? 1 : c.kind == station ? 2 : 3;
        EXPECT_NE(summary.find(" " + std::to_string(number) + ":" + std::to_string(c.size) + " "),
                  std::string::npos)
            << summary;
    }

    // Three such records, one a timetable full of notes (3 + 2 + 254 x 258 = 65,537 bytes): a row
    // each in record order, one warning.
    registryReleaseAll();
    recorder.entries.clear();
    Route* r = makeRoute("big", {{1, 1}});
    zeroFree(r->map);
    r->map = makePicture(1008, 520, 0);  // a full-size route map: 65,520 bytes of rows
    fillOneHour(r->stations[0].timetables[0], 254);
    zeroFree(r->stations[0].guides[0].picture);
    r->stations[0].guides[0].picture = makePicture(16, 32767, 0);
    registryAdd(r);
    ASSERT_TRUE(exportDatabase(folder.path.c_str()));
    EXPECT_EQ(reported(),
              (std::vector<std::string>{
                  "row: big | ｴｸｽﾎﾟｰﾄ | 通知(ﾚｺｰﾄﾞが大きすぎます。ﾊﾝﾄﾞﾍﾙﾄﾞに転送できません。)",
                  "row: t | ｴｸｽﾎﾟｰﾄ | 通知(ﾚｺｰﾄﾞが大きすぎます。ﾊﾝﾄﾞﾍﾙﾄﾞに転送できません。)",
                  "row: g | ｴｸｽﾎﾟｰﾄ | 通知(ﾚｺｰﾄﾞが大きすぎます。ﾊﾝﾄﾞﾍﾙﾄﾞに転送できません。)",
                  "notice: ﾊﾝﾄﾞﾍﾙﾄﾞに転送できないﾚｺｰﾄﾞがあります。 (warning)",
                  "notice: ｴｸｽﾎﾟｰﾄが終了しました。", row("成功")}));
}

TEST_F(Export, ReportsWhatStopsItBeforeWriting) {
    EXPECT_FALSE(exportDatabase(folder.path.c_str()));
    EXPECT_EQ(reported(),
              (std::vector<std::string>{"notice: ﾃﾞｰﾀがｲﾝﾎﾟｰﾄされていません。 (warning)",
                                        row("失敗(ﾃﾞｰﾀがｲﾝﾎﾟｰﾄされていません。)")}));

    registryAdd(makeRoute("abc", {}));
    recorder.entries.clear();
    const std::string missing = folder.file("no/such/folder");
    EXPECT_FALSE(exportDatabase(missing.c_str()));
    EXPECT_EQ(reported(),
              (std::vector<std::string>{
                  "notice: ﾌｧｲﾙが作成できません。 (warning)",
                  "row: " + missing + "/StavoraDB.PDB | ｴｸｽﾎﾟｰﾄ | 失敗(ﾌｧｲﾙが作成できません。)"}));

    // A folder too long for a path is refused before anything is created.
    recorder.entries.clear();
    const std::string tooLong = folder.path + "/" + std::string(maxPathBytes, 'd');
    EXPECT_FALSE(exportDatabase(tooLong.c_str()));
    ASSERT_EQ(recorder.entries.size(), 2u);
    EXPECT_EQ(recorder.entries[1].name, tooLong + "/StavoraDB.PDB");
    EXPECT_EQ(utf8(recorder.entries[1].result), "失敗(ﾌｧｲﾙが作成できません。)");
    EXPECT_FALSE(fileExists(database()));
}

// Records are numbered in 16 bits, the directory being record 0: the largest store whose records
// all get a number (65,534 and the directory) is written, one record more is refused before
// anything is touched.
TEST_F(Export, WritesEveryStoreWhoseRecordsSixteenBitsNumber) {
    using Stations = std::vector<std::pair<int, int>>;
    const Stations full(255, {0, 255});  // 1 + 255 * 256 = 65,281 records
    const struct {
        Stations second;  // the stations of a second route beside a full one, if any
        bool withSecond;
        uint32_t records;  // the directory included
    } cases[] = {
        {{}, false, 65282},
        {{{251, 0}}, true, 65535},  // 65,281 + 1 + 1 + 251 and the directory
        {{{252, 0}}, true, 65536},
        {full, true, 130563},
    };
    for (const auto& c : cases) {
        registryReleaseAll();
        recorder.entries.clear();
        std::remove(database().c_str());
        registryAdd(makeRoute("a", full));
        if (c.withSecond) registryAdd(makeRoute("b", c.second));
        ASSERT_EQ(totalRecordCount() + 1, c.records);
        const bool fits = c.records <= 65535;
        EXPECT_EQ(exportDatabase(folder.path.c_str()), fits) << c.records;
        EXPECT_TRUE(noTemporaryLeft()) << c.records;
        if (!fits) {
            EXPECT_EQ(reported(),
                      (std::vector<std::string>{"notice: ﾚｺｰﾄﾞ数が多すぎます。 (warning)",
                                                row("失敗(ﾚｺｰﾄﾞ数が多すぎます。)")}))
                << c.records;
            EXPECT_FALSE(fileExists(database())) << c.records;
            continue;
        }
        EXPECT_EQ(reported().back(), row("成功")) << c.records;
        // Palm::PDB reads every record, the last one numbered one less than the count.
        const std::string summary = palmPdbSummary(database());
        const std::string count = std::to_string(c.records);
        EXPECT_EQ(summary.substr(0, summary.find('\n')), "StavoraDB Data STVR " + count);
        const std::string last = " " + std::to_string(c.records - 1) + ":";
        EXPECT_NE(summary.find(last), std::string::npos) << c.records;
    }
}

TEST_F(Export, InsertsTheSeparatorEvenAfterOne) {
    registryAdd(makeRoute("abc", {}));
    const std::string withSlash = folder.path + "/";
    ASSERT_TRUE(exportDatabase(withSlash.c_str()));
    EXPECT_EQ(recorder.entries.back().name, folder.path + "//StavoraDB.PDB");
    EXPECT_TRUE(fileExists(database()));
}

}  // namespace
