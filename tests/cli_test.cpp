// The command-line converter, run as a separate process on real files.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "tests/cli_run.h"
#include "tests/support.h"

namespace {

const std::string sample = STAVORA_SOURCE_DIR "/examples/sample/minato.tdf";

TEST(Cli, ConvertsTheSampleAndDumpsIt) {
    TempFolder folder;
    ASSERT_EQ(mkdir(folder.file("db").c_str(), 0755), 0);
    Outcome convert = run("convert --out db '" + sample + "'", folder.path);
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(convert.out,
              sample + "\tｲﾝﾎﾟｰﾄ\t成功\n" + folder.path + "/db/StavoraDB.PDB\tｴｸｽﾎﾟｰﾄ\t成功\n");
    EXPECT_EQ(convert.err, "stavora: ｲﾝﾎﾟｰﾄが終了しました。\nstavora: ｴｸｽﾎﾟｰﾄが終了しました。\n");

    // 1 route, 4 stations, 7 timetables, 3 guides and the directory.
    const std::string summary = palmPdbSummary(folder.file("db/StavoraDB.PDB"));
    EXPECT_EQ(summary.substr(0, summary.find('\n')), "StavoraDB Data STVR 16");

    Outcome dump = run("dump db/StavoraDB.PDB", folder.path);
    EXPECT_EQ(dump.status, 0) << dump.err;
    for (const char* expected :
         {"route 1 \"みなと臨海線\", map 160x160, 3200 bytes", "  station 2 \"港町\"",
          "    timetable 3 \"港町平日上り\"", "      08: 08(快速) 18", "guide",
          "text \"港を見下ろす白い灯台。"}) {
        EXPECT_NE(dump.out.find(expected), std::string::npos) << expected << "\n" << dump.out;
    }
}

TEST(Cli, ReportsFailuresInItsExitStatus) {
    TempFolder folder;
    folder.write("bad.tdf", "[" + cp932("路線") + "]\r\n" + cp932("路線図") + "=x.bmp\r\n");
    folder.write("x.bmp", "XX");
    Outcome convert = run("convert missing.tdf bad.tdf", folder.path);
    EXPECT_EQ(convert.status, 1);
    // Every file is tried, rows come in order (picture paths converted to UTF-8), and the export
    // runs on what was imported: nothing.
    EXPECT_EQ(convert.out,
              folder.path + "/missing.tdf\tｲﾝﾎﾟｰﾄ\t失敗\n" + folder.path +
                  "/bad.tdf\tｲﾝﾎﾟｰﾄ\t通知([路線]の路線名に指定された文字列がありません。)\n"
                  "x.bmp\tｲﾝﾎﾟｰﾄ\t中止(ﾌｧｲﾙﾌｫｰﾏｯﾄが異なります。)\n" +
                  folder.path + "/bad.tdf\tｲﾝﾎﾟｰﾄ\t失敗\n" + folder.path +
                  "/StavoraDB.PDB\tｴｸｽﾎﾟｰﾄ\t失敗(ﾃﾞｰﾀがｲﾝﾎﾟｰﾄされていません。)\n");
    EXPECT_EQ(convert.err,
              "stavora: 指定ﾌｧｲﾙをｲﾝﾎﾟｰﾄできません。 内容に誤りが無いか確認してください。\n"
              "stavora: 指定ﾌｧｲﾙをｲﾝﾎﾟｰﾄできません。 内容に誤りが無いか確認してください。\n"
              "stavora: ﾃﾞｰﾀがｲﾝﾎﾟｰﾄされていません。\n");
}

TEST(Cli, RejectsBadArgumentsAndDamagedDatabases) {
    TempFolder folder;
    for (const char* arguments :
         {"", "convert", "convert --out", "convert --bogus a.tdf", "frob", "dump", "dump a b"}) {
        Outcome r = run(arguments, folder.path);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_NE(r.err.find("usage: stavora"), std::string::npos) << arguments;
    }
    EXPECT_EQ(run("--version", folder.path).out, "stavora 1.0\n");
    EXPECT_EQ(run("--help", folder.path).status, 0);

    ASSERT_EQ(run("convert --out . '" + sample + "'", folder.path).status, 0);
    const std::string good = readFile(folder.file("StavoraDB.PDB"));
    const struct {
        std::string bytes, error;
    } damaged[] = {
        {good.substr(0, 50), "record 0: the file is shorter than a header"},
        {good.substr(0, 60) + "Text" + good.substr(64),
         "not a database of this program (type and creator are not Data/STVR)"},
        {good.substr(0, good.size() - 1), "record 15: timetable runs past the end of the record"},
        {good.substr(0, 81) + "\xFF" + good.substr(82), "record 0: offsets do not increase"},
    };
    for (const auto& d : damaged) {
        folder.write("damaged.pdb", d.bytes);
        Outcome r = run("dump damaged.pdb", folder.path);
        EXPECT_EQ(r.status, 1) << d.error;
        EXPECT_EQ(r.err, "stavora: damaged.pdb: " + d.error + "\n");
    }
}

// Every command reads its arguments by the same rules: `--opt value` and `--opt=value`, "--"
// ends the options, and an unknown, empty, repeated or missing option value is refused with its
// name (exit 2, the usage, nothing on standard output).
TEST(Cli, EveryCommandTakesAndRefusesArgumentsAlike) {
    TempFolder folder;
    const struct {
        const char* command;
        const char* option;
    } commands[] = {
        {"convert", "--out"}, {"check", "--format"}, {"dump", "--pictures"}, {"extract", "--out"}};
    for (const auto& c : commands) {
        const std::string command = c.command, option = c.option;
        const struct {
            std::string arguments, problem;
        } refusals[] = {
            {option + " a " + option + " b x", option + " is given twice"},
            {option + " '' x", option + " needs a value that is not empty"},
            {option + "= x", option + " needs a value that is not empty"},
            {"x " + option, option + " needs a value"},
            {"--bogus x", "unknown option --bogus"},
            {"-f json x", "unknown option -f"},
        };
        for (const auto& r : refusals) {
            SCOPED_TRACE(command + " " + r.arguments);
            const Outcome out = run(command + " " + r.arguments, folder.path);
            EXPECT_EQ(out.status, 2);
            EXPECT_EQ(out.out, "");
            EXPECT_EQ(out.err.substr(0, out.err.find('\n')),
                      "stavora: " + command + ": " + r.problem);
            EXPECT_NE(out.err.find("usage: stavora"), std::string::npos);
        }
        // Its own help on standard output, exit 0.
        const Outcome help = run(command + " --help", folder.path);
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out.find("  " + command + " ["), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }

    // "--" ends the options: a route file may be called "--x.tdf"; "=" gives the value.
    ASSERT_EQ(std::system(("cp '" + sample + "' '" + folder.file("--x.tdf") + "'").c_str()), 0);
    const Outcome convert = run("convert --out=db -- --x.tdf", folder.path);
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_TRUE(fileExists(folder.file("db/StavoraDB.PDB")));
    EXPECT_EQ(run("check --format=json -- --x.tdf", folder.path).status, 1);
    // The copy has no pictures beside it: the folder is made, with nothing to put in it.
    EXPECT_EQ(run("dump --pictures=pics -- db/StavoraDB.PDB", folder.path).status, 0);
    struct stat pics;
    EXPECT_TRUE(stat(folder.file("pics").c_str(), &pics) == 0 && S_ISDIR(pics.st_mode));
    EXPECT_EQ(run("extract --out=back db/StavoraDB.PDB", folder.path).status, 0);
}

// A name from a route file that holds control characters reaches the terminal shown, never
// obeyed: the rows of convert and the lines of check stay one line each, without ESC.
TEST(Cli, NamesFromRouteFilesReachTheTerminalEscaped) {
    TempFolder folder;
    folder.write("esc.tdf", cp932("[路線]\r\n路線名=線\r\n路線図=a\x1B[2Jb\tc.bmp\r\n"));
    const Outcome convert = run("convert esc.tdf", folder.path);
    EXPECT_NE(convert.out.find("a\\x1B[2Jb\\x09c.bmp\tｲﾝﾎﾟｰﾄ\t通知("), std::string::npos)
        << convert.out;
    const Outcome check = run("check esc.tdf", folder.path);
    EXPECT_NE(check.out.find("a\\x1B[2Jb\\x09c.bmp"), std::string::npos) << check.out;
    for (const std::string& text : {convert.out, convert.err, check.out, check.err}) {
        EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
    }
    // JSON escapes its own strings: the name is kept as it is there.
    const Outcome json = run("check --format json esc.tdf", folder.path);
    EXPECT_NE(json.out.find("a\\u001b[2Jb\\tc.bmp"), std::string::npos) << json.out;
}

// Rows, dumps and help that never reached standard output are a failure, told on standard
// error; the database is written all the same.
TEST(Cli, OutputThatCannotBeWrittenFailsTheRun) {
    TempFolder folder;
    ASSERT_EQ(run("convert --out . '" + sample + "'", folder.path).status, 0);
    for (const char* redirect : {" >/dev/full", " >&-"}) {
        for (const std::string& arguments :
             {std::string("--version"), std::string("--help"), std::string("dump StavoraDB.PDB"),
              "convert --out db '" + sample + "'"}) {
            std::remove(folder.file("db/StavoraDB.PDB").c_str());
            mkdir(folder.file("db").c_str(), 0755);
            Outcome r = run(arguments + redirect, folder.path);
            EXPECT_EQ(r.status, 1) << arguments << redirect;
            EXPECT_NE(r.err.find("stavora: standard output cannot be written"), std::string::npos)
                << arguments << redirect << ": " << r.err;
            if (arguments[0] == 'c') {
                EXPECT_TRUE(fileExists(folder.file("db/StavoraDB.PDB")));
            }
        }
    }
}

// A full-size route map makes a route record the handheld cannot hold: the converter says so
// and still succeeds, since the database is written.
TEST(Cli, ARecordTooLargeForTheHandheldIsAWarningOnly) {
    TempFolder folder;
    std::vector<std::string> rows(520, std::string(1008, '.'));
    rows[0][0] = '#';
    folder.write("map.bmp", monoBmp(rows));
    folder.write("big.tdf", cp932("[路線]\r\n路線名=大きな線\r\n路線図=map.bmp\r\n"));
    Outcome r = run("convert big.tdf", folder.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              folder.path + "/big.tdf\tｲﾝﾎﾟｰﾄ\t成功\n" +
                  "大きな線\tｴｸｽﾎﾟｰﾄ\t通知(ﾚｺｰﾄﾞが大きすぎます。ﾊﾝﾄﾞﾍﾙﾄﾞに転送できません。)\n" +
                  folder.path + "/StavoraDB.PDB\tｴｸｽﾎﾟｰﾄ\t成功\n");
    EXPECT_EQ(r.err,
              "stavora: ｲﾝﾎﾟｰﾄが終了しました。\n"
              "stavora: " +
                  folder.path +
                  "/big.tdf: warning: the route \"大きな線\" has no station: 駅数 is missing or 0\n"
                  "stavora: ﾊﾝﾄﾞﾍﾙﾄﾞに転送できないﾚｺｰﾄﾞがあります。\n"
                  "stavora: ｴｸｽﾎﾟｰﾄが終了しました。\n");
}

}  // namespace
