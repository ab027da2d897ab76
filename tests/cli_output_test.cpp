// The converter's standard output read by a reader that goes away, and the warnings convert gives
// for a route that imports without a failure yet holds nothing to show.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "store/route.h"
#include "tests/cli_run.h"
#include "tests/support.h"

namespace {

const std::string sample = STAVORA_SOURCE_DIR "/examples/sample/minato.tdf";
const std::string conversionNotices =
    "stavora: ｲﾝﾎﾟｰﾄが終了しました。\nstavora: ｴｸｽﾎﾟｰﾄが終了しました。\n";

// A route of one station with 100 timetables of 24 full hours: its dump is about 450 KiB, many
// times what a pipe holds.
std::string longRouteFile() {
    std::string text =
        "[路線]\r\n路線名=長い線\r\n駅数=1\r\n駅0001=本町\r\n[本町]\r\n時刻表数=100\r\n";
    char key[32];
    for (int k = 1; k <= 100; ++k) {
        std::snprintf(key, sizeof key, "時刻表%04d=", k);
        text += key + std::string("本町平日\r\n");
    }
    text += "[本町平日]\r\n";
    for (int h = 1; h <= 24; ++h) {
        text += (h < 10 ? "0" : "") + std::to_string(h) + "=";
        for (int m = 0; m < 60; ++m) text += (m < 10 ? " 0" : " ") + std::to_string(m);
        text += "\r\n";
    }
    return cp932(text);
}

// Every file under `root` by its path from there, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), root).string()] =
                readFile(entry.path().string());
        }
    }
    return files;
}

// A reader that has gone away is no failure: every command stops quietly with 128 + SIGPIPE,
// and convert still writes its whole database, extract all its files. A command that failed on
// its own keeps its status.
TEST(CliOutput, AReaderThatWentAwayEndsTheRunQuietly) {
    TempFolder folder;
    folder.write("long.tdf", longRouteFile());
    ASSERT_EQ(run("convert --out ref long.tdf", folder.path).status, 0);
    ASSERT_EQ(run("extract --out ref-extract ref/StavoraDB.PDB", folder.path).status, 0);
    ASSERT_EQ(run("convert --out ref-sample '" + sample + "'", folder.path).status, 0);
    const struct {
        std::string arguments;
        int status;
        std::string err;
    } cases[] = {
        {"--version", 141, ""},
        {"--help", 141, ""},
        {"convert --help", 141, ""},
        {"dump ref/StavoraDB.PDB", 141, ""},
        {"check --format sarif '" + sample + "'", 141, ""},
        {"extract --out back ref/StavoraDB.PDB", 141, ""},
        {"convert --out db '" + sample + "'", 141, conversionNotices},
        {"convert --out failed missing.tdf", 1,
         "stavora: 指定ﾌｧｲﾙをｲﾝﾎﾟｰﾄできません。 内容に誤りが無いか確認してください。\n"
         "stavora: ﾃﾞｰﾀがｲﾝﾎﾟｰﾄされていません。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome r = runWithoutReader(c.arguments, folder.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(readFile(folder.file("db/StavoraDB.PDB")),
              readFile(folder.file("ref-sample/StavoraDB.PDB")));
    EXPECT_EQ(filesUnder(folder.file("back")), filesUnder(folder.file("ref-extract")));
}

// A reader that closes after its first byte, half-way through a dump many times what the pipe
// holds: the dump stops there, quietly, with the status a shell gives a program SIGPIPE ended.
TEST(CliOutput, AReaderThatClosesHalfWayThroughADumpEndsItWith141) {
    TempFolder folder;
    folder.write("long.tdf", longRouteFile());
    ASSERT_EQ(run("convert long.tdf", folder.path).status, 0);
    ASSERT_GT(run("dump StavoraDB.PDB", folder.path).out.size(), 4u * 65536);
    const std::string command = "cd '" + folder.path +
                                "' && { '" STAVORA_CLI
                                "' dump StavoraDB.PDB 2>err.txt; echo $? >status.txt; } | "
                                "head -c 1 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(folder.file("status.txt")), "141\n");
    EXPECT_EQ(readFile(folder.file("err.txt")), "");
}

// The import and export run in this process, as the Windows program runs them: the rows, in the
// form convert prints them, and the database written into `folder`.
struct Conversion {
    std::string rows, database;
};

class CliHollowRoutes : public ReportTest {
protected:
    Conversion convertHere(const std::string& route, const std::string& folder) {
        mkdir(folder.c_str(), 0755);
        importRouteFile(route.c_str());
        exportDatabase(folder.c_str());
        Conversion done;
        for (const ReportEntry& e : recorder.entries) {
            if (!e.isNotice) {
                done.rows += utf8(e.name) + '\t' + utf8(e.operation) + '\t' + utf8(e.result) + '\n';
            }
        }
        const std::string database = folder + "/StavoraDB.PDB";
        done.database = readFile(database);
        std::remove(database.c_str());
        return done;
    }
};

// A route file that imports without a failure yet holds nothing to show gets a warning on
// standard error for each hollow part, named; the rows and the database stay those of the
// import and export themselves. "FILE" stands for the route file's path.
TEST_F(CliHollowRoutes, ConvertWarnsOfEachHollowPartAndChangesNothingElse) {
    const struct {
        const char* name;
        std::string text;  // UTF-8, written in code page 932
        std::vector<std::string> warnings;
    } cases[] = {
        {"misspelt.tdf",
         "[路線]\r\n路線名=みなと臨海線\r\n駅教=1\r\n駅0001=港町\r\n",
         {"the route \"みなと臨海線\" has no station: 駅数 is missing or 0"}},
        {"stations.tdf",
         "[路線]\r\n路線名=線\r\n駅数=3\r\n駅0001=港\x1B[2J町\r\n駅0003=岬\r\n"
         "[岬]\r\n時刻表数=1\r\n時刻表0001=岬平日\r\n",
         {"the station \"港\\x1B[2J町\" has no timetable: 時刻表数 is missing or 0",
          "station 2 has no name and no timetable: 駅0002 is missing or empty"}},
        {"nameless.tdf",
         "[路線]\r\n駅数=1\r\n",
         {"station 1 has no name and no timetable: 駅0001 is missing or empty",
          "nothing but empty texts were read from it: the route, its stations, timetables and "
          "guides have no name and no text"}},
        {"other.ini",
         "[設定]\r\n色=青\r\n",
         {"the route with an empty name has no station: 駅数 is missing or 0",
          "nothing but empty texts were read from it: the route, its stations, timetables and "
          "guides have no name and no text"}},
        {"unnamed-route.tdf",
         "[路線]\r\n駅数=1\r\n駅0001=港町\r\n",
         {"the station \"港町\" has no timetable: 時刻表数 is missing or 0"}},
        {"", "", {}},  // the sample
    };
    TempFolder folder;
    std::string allRoutes, allWarnings;  // every case in one run
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string route = *c.name ? folder.write(c.name, cp932(c.text)) : sample;
        recorder.entries.clear();
        const Conversion here = convertHere(route, folder.file("db"));
        registryReleaseAll();
        ASSERT_FALSE(here.database.empty());

        const Outcome r = run("convert --out db '" + route + "'", folder.path);
        EXPECT_EQ(r.status, 0);
        std::string err = "stavora: ｲﾝﾎﾟｰﾄが終了しました。\n";
        for (const std::string& warning : c.warnings) {
            err += "stavora: " + route + ": warning: " + warning + "\n";
        }
        EXPECT_EQ(r.err, err + "stavora: ｴｸｽﾎﾟｰﾄが終了しました。\n");
        EXPECT_EQ(r.out, here.rows);
        EXPECT_EQ(readFile(folder.file("db/StavoraDB.PDB")), here.database);
        allRoutes += " '" + route + "'";
        allWarnings += err;
    }
    // Each route's warnings follow its own import.
    const Outcome all = run("convert --out db" + allRoutes, folder.path);
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.err, allWarnings + "stavora: ｴｸｽﾎﾟｰﾄが終了しました。\n");
}

}  // namespace
