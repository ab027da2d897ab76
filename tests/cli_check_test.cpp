// `stavora check` and the converter's folder and output order, run as a separate process on real
// files: its forms as a reader of each takes them, its exit statuses.
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/cli_run.h"
#include "tests/support.h"

namespace {

const std::string sample = STAVORA_SOURCE_DIR "/examples/sample/minato.tdf";

// Two mistakes the import gives rows for (an empty name, a missing map) and one it does not (a
// station key without its zeros).
const std::string mistakes = "[路線]\r\n路線名=\r\n路線図=none.bmp\r\n駅数=0\r\n駅1=港\r\n";

TEST(CliCheck, TheSampleHasNothingToSayInAnyForm) {
    TempFolder folder;
    const struct {
        const char* form;
        std::string out;
    } forms[] = {{"", ""}, {"--format gnu ", ""}, {"--format json ", "[]\n"}};
    for (const auto& f : forms) {
        Outcome r = run(std::string("check ") + f.form + "'" + sample + "'", folder.path);
        EXPECT_EQ(r.status, 0) << f.form << r.err;
        EXPECT_EQ(r.out, f.out) << f.form;
        EXPECT_EQ(r.err, "") << f.form;
    }
    Outcome sarif = run("check --format sarif '" + sample + "'", folder.path);
    EXPECT_EQ(sarif.status, 0);
    const nlohmann::json log = nlohmann::json::parse(sarif.out);
    EXPECT_EQ(log["version"], "2.1.0");
    EXPECT_TRUE(log["runs"][0]["results"].empty());
    EXPECT_EQ(log["runs"][0]["tool"]["driver"]["name"], "stavora");
}

TEST(CliCheck, PrintsEachFindingAsCompilersDo) {
    TempFolder folder;
    folder.write("route.tdf", cp932(mistakes));
    Outcome r = run("check route.tdf", folder.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // Each finding with its code; a suggested fix as a note after it.
    const std::regex line(
        R"(route\.tdf:[1-9][0-9]*:[1-9][0-9]*: ((error|warning|note): .+ \[[a-z0-9-]+\]|)"
        R"(note: suggested fix, which check --fix --unsafe writes: .+))");
    size_t count = 0;
    for (size_t start = 0; start < r.out.size(); ++count) {
        const size_t end = r.out.find('\n', start);
        ASSERT_NE(end, std::string::npos) << r.out;
        EXPECT_TRUE(std::regex_match(r.out.substr(start, end - start), line))
            << r.out.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_EQ(count, 4u) << r.out;
    EXPECT_NE(r.out.find("route.tdf:2:1: warning: 路線名 in [路線] is empty"), std::string::npos)
        << r.out;
    // 駅0001 would be past 駅数=0, the next finding: the fix is only suggested.
    EXPECT_NE(r.out.find("route.tdf:5:1: warning: 駅1 is never read, as its number needs 4 digits; "
                         "write 駅0001 [key-without-zeros]\n"
                         "route.tdf:5:1: note: suggested fix, which check --fix --unsafe writes: "
                         "Write the key as 駅0001\n"),
              std::string::npos)
        << r.out;
}

TEST(CliCheck, JsonCarriesTheImportsRowsOnly) {
    TempFolder folder;
    folder.write("route.tdf", cp932(mistakes));
    Outcome r = run("check --format json route.tdf", folder.path);
    EXPECT_EQ(r.status, 1);
    const nlohmann::json findings = nlohmann::json::parse(r.out);
    ASSERT_EQ(findings.size(), 3u) << r.out;
    const struct {
        int line;
        const char* code;
        const char* row;  // null: none
    } expected[] = {
        {2, "missing-text", "通知([路線]の路線名に指定された文字列がありません。)"},
        {3, "picture-not-found", "通知(ｲﾒｰｼﾞﾌｧｲﾙが見つかりません。ﾃﾞｰﾀ無しとして扱います。)"},
        {5, "key-without-zeros", nullptr},
    };
    for (size_t i = 0; i < findings.size(); ++i) {
        const nlohmann::json& f = findings[i];
        EXPECT_EQ(f["file"], "route.tdf");
        EXPECT_EQ(f["line"], expected[i].line);
        EXPECT_EQ(f["column"], 1);
        EXPECT_EQ(f["severity"], "warning");
        EXPECT_EQ(f["code"], expected[i].code);
        EXPECT_TRUE(f["message"].is_string());
        if (expected[i].row) {
            EXPECT_EQ(f["row"], expected[i].row);
        } else {
            EXPECT_FALSE(f.contains("row")) << f.dump();
        }
    }
}

TEST(CliCheck, ArgumentsItDoesNotTakeAreUsageErrors) {
    TempFolder folder;
    for (const char* arguments :
         {"check", "check --format", "check --format xml a.tdf", "check --bogus a.tdf",
          "check --format=yaml a.tdf", "check --column-unit=utf16 a.tdf",
          "check --column-unit bytes a.tdf", "check --column-unit= a.tdf",
          "check --unsafe a.tdf"}) {
        Outcome r = run(arguments, folder.path);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.out, "") << arguments;
        EXPECT_NE(
            r.err.find("stavora check [--format gnu|json|sarif] [--column-unit "
                       "display|char|byte]\n                     [--fix [--unsafe]] ROUTE.TDF..."),
            std::string::npos)
            << arguments << ": " << r.err;
    }
    // Files it cannot read are findings, not usage errors.
    Outcome missing = run("check missing.tdf", folder.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out.rfind("missing.tdf:1:1: error: the route file cannot be read", 0), 0u)
        << missing.out;
}

// A count read otherwise than written, its value after "駅数=" (two wide characters and "="),
// told in the unit asked for: display columns by default in the compilers' form, characters in
// JSON, and in every form the unit it says.
TEST(CliCheck, CountsColumnsInTheUnitAsked) {
    TempFolder folder;
    folder.write("route.tdf", cp932("[路線]\r\n路線名=線\r\n路線図=none.bmp\r\n駅数=256\r\n"));
    const struct {
        const char* options;
        const char* place;
    } gnu[] = {
        {"", "route.tdf:4:6: "},
        {"--column-unit display ", "route.tdf:4:6: "},
        {"--column-unit=char ", "route.tdf:4:4: "},
        {"--column-unit byte --format gnu ", "route.tdf:4:8: "},
    };
    for (const auto& c : gnu) {
        Outcome r = run(std::string("check ") + c.options + "route.tdf", folder.path);
        EXPECT_EQ(r.status, 1) << c.options << r.err;
        EXPECT_NE(r.out.find(std::string(c.place) + "warning: 駅数=\"256\" is read as 0"),
                  std::string::npos)
            << c.options << r.out;
    }
    const struct {
        const char* options;
        int column;
        const char* unit;
    } json[] = {
        {"", 4, "char"},
        {"--column-unit byte ", 8, "byte"},
        {"--column-unit=display ", 6, "display"},
    };
    for (const auto& c : json) {
        Outcome r = run(std::string("check --format json ") + c.options + "route.tdf", folder.path);
        const nlohmann::json findings = nlohmann::json::parse(r.out);
        ASSERT_EQ(findings.size(), 2u) << r.out;
        EXPECT_EQ(findings[1]["code"], "count-too-large") << r.out;
        EXPECT_EQ(findings[1]["column"], c.column) << c.options;
        for (const nlohmann::json& f : findings) EXPECT_EQ(f["columnUnit"], c.unit) << c.options;
    }
}

// SARIF counts UTF-16 code units and says so: a character beyond U+FFFF counts two. The file
// is named with a backslash, which on POSIX is a character of its name, percent-encoded.
TEST(CliCheck, SarifCountsUtf16AndKeepsABackslashInAName) {
    TempFolder folder;
    folder.write("we\\ird.tdf",
                 "\xEF\xBB\xBF[路線]\r\n路線名=線\r\n路線図=none.bmp\r\n駅数=256\r\n"
                 "😀😀=1\r\n");
    Outcome r = run("check --format sarif 'we\\ird.tdf'", folder.path);
    EXPECT_EQ(r.status, 1) << r.err;
    const nlohmann::json run = nlohmann::json::parse(r.out)["runs"][0];
    EXPECT_EQ(run["columnKind"], "utf16CodeUnits");
    std::vector<std::string> places;
    for (const nlohmann::json& result : run["results"]) {
        const nlohmann::json& location = result["locations"][0]["physicalLocation"];
        places.push_back(location["artifactLocation"]["uri"].get<std::string>() + ":" +
                         std::to_string(location["region"]["startLine"].get<int>()) + ":" +
                         std::to_string(location["region"]["startColumn"].get<int>()) + " " +
                         result["ruleId"].get<std::string>());
    }
    const std::vector<std::string> expected = {
        "we%5Cird.tdf:3:1 picture-not-found",
        "we%5Cird.tdf:4:4 count-too-large",
        "we%5Cird.tdf:5:1 no-cp932-form",
        "we%5Cird.tdf:5:3 no-cp932-form",
    };
    EXPECT_EQ(places, expected) << r.out;
}

// More than 100 routes checked together: the 101st is told, as the import would refuse it.
TEST(CliCheck, TellsOfTheHundredAndFirstRoute) {
    TempFolder folder;
    std::string arguments = "check";
    for (int i = 0; i <= 100; ++i) arguments += " '" + sample + "'";
    Outcome r = run(arguments, folder.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("too-many-routes"), r.out.rfind("too-many-routes")) << r.out;
    EXPECT_NE(r.out.find(": error: this is route 101 of the files checked together"),
              std::string::npos)
        << r.out;
}

TEST(CliConvert, MakesTheOutputFolder) {
    TempFolder folder;
    Outcome r = run("convert --out made/deeper '" + sample + "'", folder.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(folder.file("made/deeper/StavoraDB.PDB")));
}

// The fixes that change what they do not aim at, on the command line: a value holding quotes
// quoted (the import would drop its last quote), 駅数 raised to a station without a section (a new
// finding), "：" made ":" in a time (the next warning). Plain check shows each as a suggestion,
// in the compilers' form and in JSON; --fix leaves the file as it is; --fix --unsafe writes it.
TEST(CliCheck, SuggestionsAreShownAndWrittenOnlyWithUnsafe) {
    TempFolder folder;
    folder.write("map.bmp", monoBmp({"#."}));
    const std::string route = "[路線]\n路線名=みなと線\n路線図=map.bmp\n";
    const std::string station = "[港町]\n駅図=map.bmp\n時刻表数=1\n時刻表0001=平日\n[平日]\n";
    const struct {
        std::string before, after;
        const char* place;  // of the finding
        const char* title;
    } cases[] = {
        {"[路線]\n路線名=入口に大きく\"WELCOME\"\n路線図=map.bmp\n駅数=0\n",
         "[路線]\n路線名=\"入口に大きく\"WELCOME\"\n路線図=map.bmp\n駅数=0\n",
         "route.tdf:2:28: ", "Open the quote at the value's start"},
        {route + "駅数=1\n駅0001=港町\n駅0002=汐見\n" + station + "05=05\n",
         route + "駅数=2\n駅0001=港町\n駅0002=汐見\n" + station + "05=05\n",
         "route.tdf:4:6: ", "Set the count to the entries written: 駅数=2"},
        {route + "駅数=1\n駅0001=港町\n" + station + "09=05 09：19\n",
         route + "駅数=1\n駅0001=港町\n" + station + "09=05 09:19\n",
         "route.tdf:11:9: ", "Write the hour line's digits, colons and brackets in ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = folder.write("route.tdf", cp932(c.before));
        const Outcome shown = run("check route.tdf", folder.path);
        EXPECT_EQ(shown.status, 1);
        EXPECT_NE(shown.out.find(
                      std::string(c.place) +
                      "note: suggested fix, which check --fix --unsafe writes: " + c.title + "\n"),
                  std::string::npos)
            << shown.out;
        const nlohmann::json json =
            nlohmann::json::parse(run("check --format json route.tdf", folder.path).out);
        size_t suggested = 0;
        for (const nlohmann::json& f : json) {
            if (!f.contains("suggestion")) continue;
            EXPECT_EQ(f["suggestion"], c.title);
            ++suggested;
        }
        EXPECT_EQ(suggested, 1u) << json.dump(1);
        const Outcome certain = run("check --fix route.tdf", folder.path);
        EXPECT_EQ(certain.err, "");
        EXPECT_EQ(certain.out, shown.out);
        EXPECT_EQ(readFile(path), cp932(c.before));
        const Outcome unsafe = run("check --fix --unsafe route.tdf", folder.path);
        EXPECT_EQ(unsafe.err, "stavora: route.tdf: 1 fixes written\n");
        EXPECT_EQ(utf8(readFile(path)), c.after);
        EXPECT_EQ(unsafe.out.find("suggested fix"), std::string::npos) << unsafe.out;
    }
}

// Rows and notices sent into one file come in the order they happened: each import's rows, its
// notice, its final row and the warnings of a hollow route; then the export's notice and row.
TEST(CliConvert, RowsAndNoticesKeepTheirOrderInOneFile) {
    TempFolder folder;
    folder.write("gaps.tdf", cp932("[路線]\r\n路線名=\r\n路線図=none.bmp\r\n"));
    const std::string command = "cd '" + folder.path +
                                "' && '" STAVORA_CLI
                                "' convert --out . gaps.tdf >all.txt 2>&1 | cat";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(folder.file("all.txt")),
              folder.path +
                  "/gaps.tdf\tｲﾝﾎﾟｰﾄ\t通知([路線]の路線名に指定された文字列がありません。)\n"
                  "none.bmp\tｲﾝﾎﾟｰﾄ\t通知(ｲﾒｰｼﾞﾌｧｲﾙが見つかりません。ﾃﾞｰﾀ無しとして扱います。)\n"
                  "stavora: ｲﾝﾎﾟｰﾄが終了しました。\n" +
                  folder.path + "/gaps.tdf\tｲﾝﾎﾟｰﾄ\t成功\n" + "stavora: " + folder.path +
                  "/gaps.tdf: warning: the route with an empty name has no station: 駅数 is "
                  "missing or 0\n"
                  "stavora: " +
                  folder.path +
                  "/gaps.tdf: warning: nothing but empty texts were read from it: the route, its "
                  "stations, timetables and guides have no name and no text\n"
                  "stavora: ｴｸｽﾎﾟｰﾄが終了しました。\n" +
                  folder.path + "/./StavoraDB.PDB\tｴｸｽﾎﾟｰﾄ\t成功\n");
}

}  // namespace
