// The language the tools speak: chosen by LC_ALL, LC_MESSAGES and LANG, Japanese from the
// catalogue built into the program, and nothing but the words changing with it.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "log/language.h"
#include "tests/cli_run.h"
#include "tests/support.h"

namespace {

const std::string sample = STAVORA_SOURCE_DIR "/examples/sample/minato.tdf";
const std::string japanese = "LANG=ja_JP.UTF-8";

// A route file with a station key written without its zeros: one finding of check's own, a row
// of the import's (駅0001 is missing, told as a finding or as a note of its cause), and a route
// whose one station has no timetable.
std::string shortRoute() {
    return cp932("[路線]\r\n路線名=みなと\r\n駅数=1\r\n駅1=港町\r\n");
}

// The first variable of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides; "C",
// "POSIX" and a language without a catalogue speak English.
TEST(Language, TheFirstVariableSetChoosesIt) {
    TempFolder folder;
    const struct {
        const char* variables;
        bool japanese;
    } cases[] = {
        {"LANG=ja_JP.UTF-8", true},
        {"LANG=ja_JP", true},
        {"LANG=ja", true},
        {"LANG=ja_JP.eucJP", true},
        {"LC_MESSAGES=ja_JP.UTF-8 LANG=C", true},
        {"LC_ALL=ja_JP.UTF-8 LANG=C", true},
        {"LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8", true},
        {"LC_ALL=C LANG=ja_JP.UTF-8", false},
        {"LC_ALL=C LC_MESSAGES=ja_JP.UTF-8 LANG=ja_JP.UTF-8", false},
        {"LC_MESSAGES=C.UTF-8 LANG=ja_JP.UTF-8", false},
        {"LC_ALL=POSIX LANG=ja", false},
        {"LANG=C", false},
        {"LANG=en_US.UTF-8", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const Outcome help = runSpeaking(c.variables, "--help", folder.path);
        EXPECT_EQ(help.status, 0) << c.variables;
        EXPECT_EQ(
            help.out.rfind(c.japanese ? "使い方: stavora convert" : "usage: stavora convert", 0),
            0u)
            << c.variables << "\n"
            << help.out;
    }
}

// Each command in Japanese: check's findings, dump's lines, extract's and convert's messages,
// the usage and the help. Codes, JSON keys, the import's rows and text from files stay as they
// are.
TEST(Language, EveryCommandSpeaksJapanese) {
    TempFolder folder;
    folder.write("short.tdf", shortRoute());

    const Outcome check = runSpeaking(japanese, "check short.tdf", folder.path);
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("short.tdf:4:1: warning: 駅1は読まれません。番号には4桁必要です。"
                             "駅0001と書いてください [key-without-zeros]\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find(
                  ": note: [路線]の駅0001がありません(駅数は1です)。インポートは空の文字列として"
                  "扱い、通知します"),
              std::string::npos)
        << check.out;

    const Outcome convert = runSpeaking(japanese, "convert short.tdf", folder.path);
    const Outcome convertEnglish = runSpeaking("LANG=C", "convert short.tdf", folder.path);
    EXPECT_EQ(convert.status, convertEnglish.status);
    EXPECT_EQ(convert.out, convertEnglish.out) << "the import's rows never change";
    EXPECT_NE(convert.err.find("short.tdf: warning: 駅1には名前も時刻表もありません: "
                               "駅0001がないか、空です\n"),
              std::string::npos)
        << convert.err;
    EXPECT_NE(convertEnglish.err.find("short.tdf: warning: station 1 has no name and no "
                                      "timetable: 駅0001 is missing or empty\n"),
              std::string::npos)
        << convertEnglish.err;

    ASSERT_EQ(runSpeaking(japanese, "convert '" + sample + "'", folder.path).status, 0);
    const Outcome dump = runSpeaking(japanese, "dump StavoraDB.PDB", folder.path);
    EXPECT_EQ(dump.status, 0) << dump.err;
    for (const char* expected :
         {"データベース \"StavoraDB\"、タイプ Data、クリエイタ STVR、16レコード\n",
          "\n路線 1 \"みなと臨海線\"、路線図 160x160、3200バイト\n", "\n  駅 2 \"港町\"、駅図 ",
          "\n    時刻表 3 \"港町平日上り\"\n      05: 05 25 45\n", "\n      08: 08(快速) 18",
          "\n      案内文 \"港を見下ろす白い灯台。"}) {
        EXPECT_NE(dump.out.find(expected), std::string::npos) << expected << "\n" << dump.out;
    }

    const Outcome extract =
        runSpeaking(japanese, "extract --out out '" + sample + "'", folder.path);
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err, "stavora: " + sample +
                               ": このプログラムのデータベースではありません(タイプと"
                               "クリエイタがData/STVRではありません)\n");
    const Outcome missing = runSpeaking(japanese, "dump absent.pdb", folder.path);
    EXPECT_EQ(missing.err.rfind("stavora: absent.pdb: 開けません: ", 0), 0u) << missing.err;

    // What check --fix and gtfs tell of a file as a whole reads as a sentence after its name.
    folder.write("fix.tdf", cp932("[路線]\r\n路線名='みなと\r\n駅数=0\r\n"));
    // A file with its mark is fixed in its form, unless its Unicode is broken.
    folder.write("bom.tdf", "\xEF\xBB\xBF[路線]\r\n路線名='みなと\xC3\r\n駅数=0\r\n");
    for (const char* table : {"agency.txt", "stops.txt", "routes.txt", "calendar.txt"})
        folder.write(std::string("feed/") + table, readFile(STAVORA_SOURCE_DIR "/tests/gtfs/"
                                                                               "sample-feed-1/" +
                                                            std::string(table)));
    folder.write("feed/trips.txt", "route_id,service_id,trip_id\n");
    folder.write("feed/stop_times.txt",
                 "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n");
    const struct {
        const char* arguments;
        const char* told;
    } whole[] = {
        {"check --fix fix.tdf", "stavora: fix.tdf: 1か所を直して書き込みました\n"},
        {"check --fix bom.tdf",
         "stavora: bom.tdf: 直しません: Unicodeの文字列として正しくありません\n"},
        {"gtfs --out out feed",
         "feed: warning: 便のある路線がフィードにありません。路線ファイルは書き込みません\n"},
    };
    for (const auto& c : whole) {
        const Outcome told = runSpeaking(japanese, c.arguments, folder.path);
        EXPECT_NE(told.err.find(c.told), std::string::npos) << c.arguments << "\n" << told.err;
    }

    // The usage, argument errors and the help of a command.
    const Outcome twice = runSpeaking(japanese, "dump --pictures a --pictures b x", folder.path);
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(
        twice.err.rfind("stavora: dump: --picturesが2回指定されています\n使い方: stavora ", 0), 0u)
        << twice.err;
    const Outcome help = runSpeaking(japanese, "check --help", folder.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("\n      既定の形式はコンパイラと同じで"), std::string::npos)
        << help.out;
}

// JSON and SARIF in Japanese: the same keys, codes, rule ids and places; only the messages and
// the rules' descriptions are in the user's language.
TEST(Language, OnlyTheWordsOfCheckChange) {
    TempFolder folder;
    folder.write("short.tdf", shortRoute());
    const Outcome english =
        runSpeaking("LC_ALL=C LANG=ja_JP.UTF-8", "check --format json short.tdf", folder.path);
    const Outcome translated = runSpeaking(japanese, "check --format json short.tdf", folder.path);
    const nlohmann::json e = nlohmann::json::parse(english.out),
                         j = nlohmann::json::parse(translated.out);
    ASSERT_EQ(e.size(), j.size());
    ASSERT_GE(e.size(), 2u);
    for (size_t i = 0; i < e.size(); ++i) {
        nlohmann::json words = j[i];
        EXPECT_NE(words["message"], e[i]["message"]) << words.dump();
        words["message"] = e[i]["message"];
        // A cause's notes are told in the user's language too.
        for (size_t n = 0; n < words.value("related", nlohmann::json::array()).size(); ++n) {
            EXPECT_NE(words["related"][n]["message"], e[i]["related"][n]["message"]);
            words["related"][n]["message"] = e[i]["related"][n]["message"];
        }
        // And a suggested fix's title.
        if (words.contains("suggestion")) {
            EXPECT_NE(words["suggestion"], e[i]["suggestion"]);
            words["suggestion"] = e[i]["suggestion"];
        }
        EXPECT_EQ(words, e[i]) << "besides the message";
    }
    const Outcome sarif = runSpeaking(japanese, "check --format sarif short.tdf", folder.path);
    const Outcome sarifEnglish =
        runSpeaking("LANG=C", "check --format sarif short.tdf", folder.path);
    nlohmann::json log = nlohmann::json::parse(sarif.out);
    const nlohmann::json logEnglish = nlohmann::json::parse(sarifEnglish.out);
    nlohmann::json& run = log["runs"][0];
    const nlohmann::json& runEnglish = logEnglish["runs"][0];
    EXPECT_EQ(run["tool"]["driver"]["rules"][0]["shortDescription"]["text"],
              "インポートが読む文字列が空か、ありません");
    for (size_t r = 0; r < run["tool"]["driver"]["rules"].size(); ++r) {
        run["tool"]["driver"]["rules"][r]["shortDescription"] =
            runEnglish["tool"]["driver"]["rules"][r]["shortDescription"];
    }
    for (size_t r = 0; r < run["results"].size(); ++r) {
        nlohmann::json& result = run["results"][r];
        const nlohmann::json& resultEnglish = runEnglish["results"][r];
        result["message"] = resultEnglish["message"];
        if (result.contains("properties") && result["properties"].contains("suggestion"))
            result["properties"]["suggestion"] = resultEnglish["properties"]["suggestion"];
        for (size_t n = 0; n < result.value("relatedLocations", nlohmann::json::array()).size();
             ++n)
            result["relatedLocations"][n]["message"] =
                resultEnglish["relatedLocations"][n]["message"];
    }
    EXPECT_EQ(log, logEnglish) << "besides the messages and the rules' descriptions";
}

// "{1}", "{2}", ... of every message are in its translation, and no other: an argument left out
// would lose a name from the route file, one the message lacks would stay empty.
TEST(Language, EveryTranslationKeepsThePlaceholders) {
    auto placeholders = [](const std::string& text) {
        std::set<std::string> found;
        for (size_t p = text.find('{'); p != std::string::npos; p = text.find('{', p + 1)) {
            if (p + 2 < text.size() && text[p + 1] >= '1' && text[p + 1] <= '9' &&
                text[p + 2] == '}') {
                found.insert(text.substr(p, 3));
            }
        }
        return found;
    };
    size_t checked = 0;
    for (size_t c = 0; c < catalogueCount; ++c) {
        for (size_t i = 0; i < catalogues[c].count; ++i) {
            const CatalogueEntry& entry = catalogues[c].entries[i];
            EXPECT_EQ(placeholders(entry.translation), placeholders(entry.english))
                << catalogues[c].code << ": " << entry.english << "\n"
                << entry.translation;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200u) << "the catalogues are built in";
}

// A look-up finds the translation of the message as marked, before its arguments are put in,
// and gives the English back for a text it does not hold.
TEST(Language, ALookUpTranslatesTheTemplate) {
    EXPECT_EQ(fillMessage(translated("{1} is never read", "ja"), {"駅3"}), "駅3は読まれません");
    EXPECT_STREQ(translated("駅3 is never read", "ja"), "駅3 is never read");
    EXPECT_STREQ(translated("{1} is never read", "fr"), "{1} is never read");
    EXPECT_EQ(fillMessage("{2} before {1}, {3}", {"a", "b"}), "b before a, ");
}

}  // namespace
