// The language features over small route files as an editor holds them: positions found by the
// text they point at, answers compared by the text their ranges cover.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "check/check.h"
#include "check/fix_file.h"
#include "check/fixes.h"
#include "check/route_model.h"
#include "import/route_reader.h"
#include "lsp/diagnostics.h"
#include "lsp/features.h"
#include "lsp/features_handlers.h"
#include "store/route.h"
#include "tests/cli_run.h"
#include "tests/support.h"
#include "tests/unicode_text.h"
#include "text/cp932_text.h"
#include "text/utf8.h"

using nlohmann::json;

namespace {

const LspContext utf16{PositionEncoding::utf16};

LspDocument document(const std::string& text, const std::string& path = "/nowhere/route.tdf") {
    LspDocument d;
    d.uri = "file://" + path;
    d.path = path;
    d.text = text;
    d.lines = lineStarts(text);
    return d;
}

// The position of the `nth` occurrence of `needle` (plus `skip` bytes), in `context`'s units.
json at(const LspDocument& d, const std::string& needle, size_t skip = 0, int nth = 0,
        const LspContext& context = utf16) {
    size_t offset = d.text.find(needle);
    for (int i = 0; i < nth && offset != std::string::npos; ++i)
        offset = d.text.find(needle, offset + 1);
    EXPECT_NE(offset, std::string::npos) << needle;
    const TextPosition p = positionAt(d.text, d.lines, offset + skip, context.encoding);
    return {{"line", p.line}, {"character", p.character}};
}

json request(const LspDocument& d, const json& position) {
    return {{"textDocument", {{"uri", d.uri}}}, {"position", position}};
}

size_t offsetOf(const LspDocument& d, const json& position, const LspContext& context = utf16) {
    return offsetAt(d.text, d.lines,
                    {position["line"].get<uint32_t>(), position["character"].get<uint32_t>()},
                    context.encoding);
}

// The text a range covers, and its line from 0.
std::string covered(const LspDocument& d, const json& range, const LspContext& context = utf16) {
    const size_t start = offsetOf(d, range["start"], context),
                 end = offsetOf(d, range["end"], context);
    return d.text.substr(start, end - start);
}

// The document's text with the edits of a WorkspaceEdit to it made.
std::string edited(const LspDocument& d, const json& workspaceEdit) {
    std::vector<std::pair<size_t, std::pair<size_t, std::string>>> edits;
    for (const json& edit : workspaceEdit["changes"][d.uri]) {
        edits.push_back({offsetOf(d, edit["range"]["start"]),
                         {offsetOf(d, edit["range"]["end"]), edit["newText"].get<std::string>()}});
    }
    std::sort(edits.begin(), edits.end());
    std::string text = d.text;
    for (size_t i = edits.size(); i-- > 0;)
        text.replace(edits[i].first, edits[i].second.first - edits[i].first,
                     edits[i].second.second);
    return text;
}

const char route[] =
    "[路線]\r\n"
    "路線名=みなと線\r\n"
    "駅数=2\r\n"
    "駅0001=港町\r\n"
    "駅0002=\"汐見\"\r\n"
    "[港町]\r\n"
    "時刻表数=1\r\n"
    "時刻表0001=港町平日\r\n"
    "周辺案内数=1\r\n"
    "周辺案内0001案内名=灯台\r\n"
    "[港町平日]\r\n"
    "08=05 25(快速) 45\r\n"
    "23=03(終電)\r\n"
    "[汐見]\r\n"
    "時刻表数=0\r\n"
    "[新町]\r\n";

// Offsets carried between the editor's text and the reader's, across many checkpoints: each
// character's start in one is its start in the other, as converting the text before it says.
TEST(LspFeatures, OffsetsMatchBetweenTheTwoTexts) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "a港ｱ😀\r\n\xFF駅";  // ASCII, kanji, half-width, emoji, a stray byte
    RouteModel model;
    buildRouteModel(std::make_shared<const std::string>(text), model);
    ASSERT_GT(model.checkpoints.size(), 5u);
    size_t length = 0;
    for (size_t u = 0; u <= text.size(); u += length) {
        const size_t c = utf8ToCp932(text.substr(0, u)).bytes.size();
        EXPECT_EQ(cp932Offset(model, u), c) << u;
        EXPECT_EQ(utf8Offset(model, c), u) << u;
        length = u < text.size() ? decodeUtf8(text, u).length : 1;
        // Inside a character: its start one way, the next character's the other.
        if (length > 1) {
            EXPECT_EQ(cp932Offset(model, u + 1),
                      utf8ToCp932(text.substr(0, u + length)).bytes.size());
        }
    }
    // The second "?" of an emoji is inside it.
    const size_t emoji = utf8ToCp932(text.substr(0, text.find("😀"))).bytes.size();
    EXPECT_EQ(utf8Offset(model, emoji + 1), text.find("😀"));
}

TEST(LspFeatures, DefinitionLeadsFromANameToItsSection) {
    const LspDocument d = document(route);
    const struct {
        const char* needle;
        size_t skip;
        const char* header;  // the header's line as it starts, or null for no definition
    } cases[] = {
        {"駅0001=港町", 10, "[港町]"},
        {"駅0002=\"汐見", 11, "[汐見]"},
        {"時刻表0001=港町平日", 15, "[港町平日]"},
        {"路線名=みなと線", 10, nullptr},
        {"[港町]", 1, nullptr},
        {"08=05", 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        const json result = definitionFeature(d, request(d, at(d, c.needle, c.skip)), utf16);
        if (!c.header) {
            EXPECT_TRUE(result.is_null()) << result;
            continue;
        }
        ASSERT_TRUE(result.is_object()) << result;
        EXPECT_EQ(result["uri"], d.uri);
        const std::string name(c.header + 1, std::strlen(c.header) - 2);
        EXPECT_EQ(covered(d, result["range"]), name);
        EXPECT_EQ(result["range"]["start"], at(d, c.header, 1));
    }
    // In UTF-8 units the same place is found: columns count bytes.
    const LspContext utf8{PositionEncoding::utf8};
    const json result = definitionFeature(d, request(d, at(d, "駅0001=港町", 10, 0, utf8)), utf8);
    EXPECT_EQ(result["range"]["start"]["character"], 1);
    EXPECT_EQ(result["range"]["end"]["character"], 7);
}

TEST(LspFeatures, ReferencesOfASectionAreTheValuesNamingIt) {
    const LspDocument d = document(std::string(route) + "[x]\r\n");
    json params = request(d, at(d, "[港町]", 2));
    json result = referencesFeature(d, params, utf16);
    ASSERT_EQ(result.size(), 1u) << result;
    EXPECT_EQ(result[0]["range"]["start"], at(d, "駅0001=港町", 10));
    params["context"] = {{"includeDeclaration", true}};
    result = referencesFeature(d, params, utf16);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0]["range"]["start"], at(d, "[港町]", 1));
    // A section nothing names has none.
    EXPECT_EQ(referencesFeature(d, request(d, at(d, "[新町]", 1)), utf16), json::array());
}

TEST(LspFeatures, RenameChangesTheHeaderAndEveryValueNamingIt) {
    const LspDocument d = document(route);
    json params = request(d, at(d, "時刻表0001=港町平日", 17));
    const json prepared = prepareRenameFeature(d, params, utf16);
    EXPECT_EQ(covered(d, prepared["range"]), "港町平日");
    EXPECT_EQ(prepared["placeholder"], "港町平日");
    params["newName"] = "港町休日";
    std::string text = edited(d, renameFeature(d, params, utf16));
    EXPECT_NE(text.find("時刻表0001=港町休日\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[港町休日]\r\n08="), std::string::npos) << text;
    EXPECT_EQ(text.find("港町平日"), std::string::npos);
    // A quoted value keeps its quotes; from the header too.
    params = request(d, at(d, "[汐見]", 1));
    params["newName"] = "汐見台";
    text = edited(d, renameFeature(d, params, utf16));
    EXPECT_NE(text.find("駅0002=\"汐見台\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[汐見台]\r\n"), std::string::npos) << text;
    // Names refused, each for its reason (tests/lsp/rename.jsonl has them all): taken by a
    // section (case aside) or a station, empty, or not one the reader reads back as written.
    for (const char* refused : {"新町", "港町", "", " 汐見", "\"汐見\"", "😀"}) {
        SCOPED_TRACE(refused);
        params["newName"] = refused;
        EXPECT_THROW(renameFeature(d, params, utf16), FeatureRefusal);
    }
    params = request(d, at(d, "路線名=", 10));
    params["newName"] = "x";
    EXPECT_THROW(renameFeature(d, params, utf16), FeatureRefusal);
    EXPECT_TRUE(prepareRenameFeature(d, params, utf16).is_null());
}

class RenameReadBack : public ReportTest {
protected:
    TempFolder folder;
    // The stations of the route file `text` (UTF-8) as the import reads it: each station's name,
    // then each of its timetables' name and hours.
    std::vector<std::string> imported(const std::string& text) {
        const size_t before = registryCount();
        const std::string path = folder.write("route.tdf", cp932(text));
        EXPECT_TRUE(importRouteFile(path.c_str())) << text;
        std::vector<std::string> out;
        const Route* route = registryCount() > before ? routeAt(before) : nullptr;
        for (size_t s = 0; route && s < route->stationCount; ++s) {
            const Station& station = route->stations[s];
            out.push_back(counted(station.name));
            for (size_t t = 0; t < station.timetableCount; ++t) {
                out.push_back(counted(station.timetables[t].name) + ": " +
                              timetableText(station.timetables[t]));
            }
        }
        return out;
    }
    static std::string counted(const CountedString* s) {
        return std::string(countedText(s), countedLength(s));
    }
};

// A rename applied and saved reads back with the same timetables under the new name: names the
// route file holds as written, "[", "]" and "=" among them, at the most bytes a name keeps.
TEST_F(RenameReadBack, TheSavedFileReadsTheSameTimetables) {
    const std::string text =
        "[路線]\r\n路線名=みなと線\r\n駅数=2\r\n駅0001=港町\r\n駅0002=\"汐見\"\r\n"
        "[港町]\r\n時刻表数=2\r\n時刻表0001=港町平日\r\n時刻表0002=港町休日\r\n"
        "[港町平日]\r\n08=05 25(快速) 45\r\n23=03(終電)\r\n[港町休日]\r\n09=10 40\r\n"
        "[汐見]\r\n時刻表数=1\r\n時刻表0001=汐見平日\r\n[汐見平日]\r\n07=00 30\r\n";
    const std::vector<std::string> original = imported(text);
    ASSERT_EQ(original.size(), 5u);
    ASSERT_EQ(original[1], cp932("港町平日: 8: 5 25(快速) 45\n23: 3(終電)"));
    const LspDocument d = document(text);
    const struct {
        const char* needle;  // the renamed name, where the rename is asked
        size_t skip;
        const char* name;
        size_t line;  // its line among the imported ones
    } cases[] = {
        {"駅0001=港町", 10, "港中央", 0},
        {"駅0001=港町", 10, "a]b", 0},
        {"駅0001=港町", 10, "[港", 0},
        {"駅0001=港町", 10, "港=町]", 0},
        {"駅0001=港町", 10, "\"港", 0},
        {"駅0001=港町", 10, "　港　", 0},    // full-width blanks stay
        {"駅0001=港町", 10, "ｺｳ表ソー", 0},  // second bytes 0x5C and 0x5B
        {"駅0002=\"汐見", 12, "汐見\"", 3},
        {"駅0002=\"汐見", 12, "Ab'", 3},
        {"[港町休日]", 1, "休日]=[", 2},
    };
    std::string longest;
    for (int i = 0; i < 127; ++i) longest += "港";
    longest += "x";
    ASSERT_EQ(cp932(longest).size(), 255u);
    for (const auto& c : cases) {
        for (const std::string& name : {std::string(c.name), longest}) {
            SCOPED_TRACE(name);
            json params = request(d, at(d, c.needle, c.skip));
            params["newName"] = name;
            const std::vector<std::string> renamed =
                imported(edited(d, renameFeature(d, params, utf16)));
            std::vector<std::string> expected = original;
            const std::string old = c.line == 2 ? cp932("港町休日") : expected[c.line];
            expected[c.line].replace(0, old.size(), cp932(name));
            EXPECT_EQ(renamed, expected);
        }
    }
}

TEST(LspFeatures, SymbolsAreTheRouteItsStationsAndTheirTimetablesAndGuides) {
    const LspDocument d = document(route);
    // A file without the route's section has no route to show.
    EXPECT_EQ(documentSymbolFeature(document("[港町]\nx=1\n"), json::object(), utf16),
              json::array());
    const json symbols = documentSymbolFeature(d, json::object(), utf16);
    ASSERT_EQ(symbols.size(), 1u);
    const json& r = symbols[0];
    EXPECT_EQ(r["name"], "みなと線");
    ASSERT_EQ(r["children"].size(), 2u);
    EXPECT_EQ(r["children"][0]["name"], "港町");
    EXPECT_EQ(r["children"][1]["name"], "汐見");
    const json& first = r["children"][0]["children"];
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]["name"], "港町平日");
    EXPECT_EQ(first[0]["kind"], 24);
    EXPECT_EQ(first[1]["name"], "灯台");
    // Each symbol lies in its parent: the station takes in its timetable's section.
    EXPECT_EQ(covered(d, first[0]["selectionRange"]), "港町平日");
    EXPECT_EQ(r["children"][0]["range"]["start"], at(d, "[港町]"));
    EXPECT_EQ(r["children"][0]["range"]["end"], at(d, "23=03(終電)", std::strlen("23=03(終電)")));
    EXPECT_EQ(r["range"]["end"], at(d, "時刻表数=0", std::strlen("時刻表数=0")));
}

TEST(LspFeatures, HoverTellsAKeysMeaningAndAnHourLinesDepartures) {
    const LspDocument d = document(route);
    const struct {
        const char* needle;
        std::vector<std::string> told;
    } cases[] = {
        {"駅数", {"**駅数**", "255", "Read as 2."}},
        {"路線名", {"\n\n8 bytes of the 255 kept."}},
        {"08=05", {"3 departures", "08:05", "08:45"}},
        {"23=03", {"1 departures", "23:03, the last at 23:03"}},
        {"時刻表0001", {"its own across the whole file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        const json result = hoverFeature(d, request(d, at(d, c.needle, 1)), utf16);
        ASSERT_TRUE(result.is_object());
        const std::string text = result["contents"]["value"];
        for (const std::string& told : c.told)
            EXPECT_NE(text.find(told), std::string::npos) << text;
    }
    // A text longer than the import keeps: where it is cut, before a character it would split.
    const LspDocument longName = document("[路線]\n路線名=a" + std::string(1, 'b') + [] {
        std::string kanji;
        for (int i = 0; i < 127; ++i) kanji += "港";
        return kanji;
    }() + "\n");
    const std::string told = hoverFeature(longName, request(longName, at(longName, "路線名")),
                                          utf16)["contents"]["value"];
    EXPECT_NE(told.find("256 bytes of the 255 kept. The import keeps the first 254."),
              std::string::npos)
        << told;
    // A header: what reads its section.
    const struct {
        const char* header;
        const char* told;
    } headers[] = {
        {"[路線]", "The route's section."},
        {"[港町]", "A station's section, read as the station named by 駅0001."},
        {"[港町平日]",
         "A timetable's section, read as the timetable named by 時刻表0001 in [港町]."},
        {"[新町]", "Nothing reads this section"},
    };
    for (const auto& h : headers) {
        const json result = hoverFeature(d, request(d, at(d, h.header, 1)), utf16);
        const std::string text = result["contents"]["value"];
        EXPECT_EQ(text.rfind(h.told, 0), 0u) << text;
    }
    // A key its section does not hold: nothing to tell.
    const LspDocument unknown = document("[路線]\nx=1\n");
    EXPECT_TRUE(hoverFeature(unknown, request(unknown, at(unknown, "x=")), utf16).is_null());
}

// Pictures found beside the route file as the import finds them: the size, whether the import
// takes it, and the link to the file.
TEST(LspFeatures, PicturesAreLinkedAndTold) {
    TempFolder folder;
    folder.write("maps/map.bmp", monoBmp({"#...", "...."}));
    folder.write("deep.bmp", std::string("BM") + std::string(60, '\0'));
    const LspDocument d = document(
        "[路線]\n路線図=maps\\map.bmp\n駅数=1\n駅0001=a\n[a]\n駅図=deep.bmp\n周辺案内数=1\n"
        "周辺案内0001案内図=none.bmp\n",
        folder.file("route.tdf"));
    const struct {
        const char* needle;
        const char* told;
    } cases[] = {
        {"路線図", "4 x 2. The import takes it."},
        {"駅図", "The import refuses it"},
        {"周辺案内0001案内図", "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        const std::string text =
            hoverFeature(d, request(d, at(d, c.needle)), utf16)["contents"]["value"];
        EXPECT_NE(text.find(c.told), std::string::npos) << text;
    }
    const json links = documentLinkFeature(d, json::object(), utf16);
    ASSERT_EQ(links.size(), 2u) << links;
    EXPECT_EQ(covered(d, links[0]["range"]), "maps\\map.bmp");
    EXPECT_EQ(links[0]["target"], "file://" + folder.file("maps/map.bmp"));
    EXPECT_EQ(links[1]["target"], "file://" + folder.file("deep.bmp"));
    const json definition = definitionFeature(d, request(d, at(d, "map.bmp")), utf16);
    EXPECT_EQ(definition["uri"], "file://" + folder.file("maps/map.bmp"));
}

std::vector<std::string> labels(const json& completion) {
    std::vector<std::string> out;
    for (const json& item : completion["items"]) out.push_back(item["label"]);
    return out;
}

bool has(const std::vector<std::string>& labels, const std::string& label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

TEST(LspFeatures, CompletionOffersWhatTheSectionLacks) {
    std::string text = route;
    text.insert(text.find("[汐見]"), "09=15(\r\n");
    text += "[予備時刻]\r\n08=10\r\n[予備駅]\r\n駅図=x.bmp\r\n";
    const LspDocument d = document(text);
    // In a timetable: the hours not written yet.
    std::vector<std::string> offered =
        labels(completionFeature(d, request(d, at(d, "23=03")), utf16));
    EXPECT_EQ(offered.size(), 21u);
    EXPECT_TRUE(has(offered, "01") && has(offered, "24"));
    EXPECT_FALSE(has(offered, "08") || has(offered, "09") || has(offered, "23"));
    // In a station: its keys not written yet, and the next timetable.
    offered = labels(completionFeature(d, request(d, at(d, "周辺案内0001案内名")), utf16));
    EXPECT_TRUE(has(offered, "駅図") && has(offered, "時刻表0002") &&
                has(offered, "周辺案内0001案内図"));
    EXPECT_FALSE(has(offered, "時刻表数") || has(offered, "時刻表0001") ||
                 has(offered, "時刻表0003"));
    // A station's or timetable's name: the sections nothing reads, but those holding the other
    // kind's keys; a note: those the hour lines use.
    offered = labels(completionFeature(d, request(d, at(d, "駅0001=", 10)), utf16));
    EXPECT_EQ(offered, (std::vector<std::string>{"新町", "予備駅"}));
    offered = labels(completionFeature(d, request(d, at(d, "時刻表0001=", 14)), utf16));
    EXPECT_EQ(offered, (std::vector<std::string>{"新町", "予備時刻"}));
    const json notes = completionFeature(d, request(d, at(d, "09=15(", 6)), utf16);
    EXPECT_EQ(labels(notes), (std::vector<std::string>{"快速", "終電"}));
    EXPECT_EQ(notes["items"][0]["textEdit"]["newText"], "快速)");
    // A header: the names that read no section yet.
    const LspDocument named = document("[路線]\n駅数=2\n駅0001=港町\n駅0002=汐見\n[港町]\n[");
    offered = labels(completionFeature(named, request(named, at(named, "\n[", 2, 1)), utf16));
    EXPECT_EQ(offered, std::vector<std::string>{"汐見"});
}

// An item's edit covers what is being typed at the place, whatever the cursor has after it: a
// whole value (within its quotes), a key up to its "=", a header's name up to its "]".
TEST(LspFeatures, CompletionReplacesWhatIsBeingTyped) {
    TempFolder folder;
    folder.write("a.bmp", monoBmp({"#."}));
    folder.write(" lead.bmp", monoBmp({"#."}));
    folder.write("text.bmp", "not a picture");
    const LspDocument d = document(
        "[路線]\n駅数=2\n駅0001=港町\n駅0002=\"汐見\"\n[港町]\n駅図= abc \n時刻表数=1\n"
        "時刻表0001=x\n[汐見]\n[新町]\n[予備]\n",
        folder.file("route.tdf"));
    const struct {
        const char* needle;
        size_t skip;
        const char* covered;
        std::vector<std::string> newTexts;
    } cases[] = {
        {"駅0001=港町", 11, "港町", {"新町", "予備"}},
        {"駅0002=\"汐見", 12, "汐見", {"新町", "予備"}},
        {"駅図= abc", 9, "abc", {"\" lead.bmp\"", "a.bmp"}},
        {"駅図= abc", 7, " abc", {"\" lead.bmp\"", "a.bmp"}},  // before the blank
        {"[新町]", 4, "新町", {"x"}},
        {"[予備]", 8, "予備]", {"x]"}},  // after the "]"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.needle) + " +" + std::to_string(c.skip));
        const json items =
            completionFeature(d, request(d, at(d, c.needle, c.skip)), utf16)["items"];
        std::vector<std::string> newTexts;
        for (const json& item : items) {
            newTexts.push_back(item["textEdit"]["newText"]);
            EXPECT_EQ(covered(d, item["textEdit"]["range"]), c.covered);
        }
        EXPECT_EQ(newTexts, c.newTexts);
    }
    // A key: up to its "=", which stays; without one, the "=" comes with the key.
    const json keys = completionFeature(d, request(d, at(d, "駅図=", 3)), utf16)["items"];
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(covered(d, keys[0]["textEdit"]["range"]), "駅図");
    EXPECT_EQ(keys[0]["textEdit"]["newText"], keys[0]["label"]);
    // A trigger opens only its own place: a "[" or a second "=" typed in a value gets nothing,
    // where the same place asked for gets the sections nothing reads.
    const LspDocument typed = document("[路線]\n駅数=2\n駅0001=a[\n駅0002=a=\n[港]\n");
    for (const char* trigger : {"[", "="}) {
        SCOPED_TRACE(trigger);
        json params = request(typed, at(typed, std::string("a") + trigger, 2));
        EXPECT_EQ(labels(completionFeature(typed, params, utf16)), std::vector<std::string>{"港"});
        params["context"] = {{"triggerKind", 2}, {"triggerCharacter", trigger}};
        EXPECT_EQ(completionFeature(typed, params, utf16)["items"], json::array());
    }
    // In UTF-8 units the range counts bytes.
    const LspContext utf8{PositionEncoding::utf8};
    const json value =
        completionFeature(d, request(d, at(d, "駅0001=港町", 11, 0, utf8)), utf8)["items"][0];
    EXPECT_EQ(value["textEdit"]["range"]["start"]["character"], 8);
    EXPECT_EQ(value["textEdit"]["range"]["end"]["character"], 14);
}

// The code actions at a place: the server's own findings there, whatever the context holds.
json actionsAt(const LspDocument& d, const json& position, const json& context = json::object()) {
    return codeActionFeature(d,
                             {{"textDocument", {{"uri", d.uri}}},
                              {"range", {{"start", position}, {"end", position}}},
                              {"context", context}},
                             utf16);
}

// Each fix at its finding's place, the text it changes, and whether it is preferred: certain, as
// the text it makes is read as before but for what it fixes and has no finding the text lacked.
TEST(LspFeatures, QuickFixesMendTheFindingsAtTheAskedPlace) {
    const std::string text =
        "[路線]\n路線名=\"みなと線\n駅数=2\n駅0001=港町\n駅0002=汐美\n駅3=x\n駅0004=y\n"
        "[港町]\n駅頭=a.bmp\n時刻表数=1\n時刻表0001=平日\n"
        "[平日]\n7=05\n08=０５　２５（快速）\n１０=05\n[汐見]\n[x]\n";
    const LspDocument d = document(text);
    const struct {
        const char* code;
        const char* needle;  // where the finding is
        size_t skip;
        const char* from;  // what the fix changes, and into what; null for no fix
        const char* to;
        bool preferred;
    } cases[] = {
        {"key-without-zeros", "7=05", 0, "7=05", "07=05", true},
        {"full-width-in-hour-line", "１０=", 0, "１０=", "10=", true},
        // 駅図=a.bmp is read, and its picture is missing as the picture of no 駅図 was.
        {"key-misspelt", "駅頭=", 0, "駅頭=", "駅図=", true},
        {"quote-unmatched", "\"みなと線\n", 0, "\"みなと線\n", "\"みなと線\"\n", true},
        // Past 駅数=2 as 駅0004 was: the count's finding names 駅0003 instead.
        {"key-without-zeros", "駅3=", 0, "駅3=", "駅0003=", true},
        {"full-width-in-hour-line", "０５", 0, "08=０５　２５（快速）", "08=05　25(快速)", true},
        // A name one edit away is a guess at the station's name.
        {"section-not-found", "駅0002=汐美", 10, "汐美", "汐見", false},
        // The count's finding, of 駅0004: 駅0003 would be missing and [y] is no section.
        {"key-past-count", "駅数=2", 7, "駅数=2", "駅数=4", false},
        // Findings without a fix: a section of the name is there, a code without one.
        {"section-not-found", "駅0001=港町", 10, nullptr, nullptr, false},
        {"key-misspelt", "路線名", 0, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " at " + c.needle);
        json found = json::array();
        for (const json& action : actionsAt(d, at(d, c.needle, c.skip))) {
            if (action["diagnostics"][0]["code"] == c.code) found.push_back(action);
        }
        if (!c.from) {
            EXPECT_EQ(found, json::array());
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << found;
        EXPECT_EQ(found[0]["kind"], "quickfix");
        EXPECT_EQ(found[0]["isPreferred"], c.preferred);
        std::string expected = text;
        expected.replace(expected.find(c.from), std::strlen(c.from), c.to);
        EXPECT_EQ(edited(d, found[0]["edit"]), expected);
    }
}

// The context is not needed: no diagnostics, other diagnostics, or none of the server's give the
// same actions, each with the server's own diagnostic; a context asking only for other kinds
// gets none, and a range is needed.
TEST(LspFeatures, QuickFixesComeFromTheDocumentWhateverTheContextHolds) {
    const LspDocument d = document("[路線]\n路線名='みなと線\n駅数=0\n");
    const json place = at(d, "'みなと線");
    const json actions = actionsAt(d, place);
    ASSERT_EQ(actions.size(), 1u) << actions;
    EXPECT_EQ(actions[0]["diagnostics"][0]["code"], "quote-unmatched");
    EXPECT_EQ(actions[0]["diagnostics"][0]["source"], "stavora");
    EXPECT_EQ(actions[0]["isPreferred"], true);
    const json other = {{"code", "key-misspelt"},
                        {"source", "another"},
                        {"range", {{"start", place}, {"end", place}}}};
    for (const json& context :
         {json::object(), json{{"diagnostics", json::array()}}, json{{"diagnostics", {other}}},
          json{{"diagnostics", json::array()}, {"only", {"quickfix"}}}})
        EXPECT_EQ(actionsAt(d, place, context), actions) << context;
    EXPECT_EQ(actionsAt(d, place, {{"only", {"refactor"}}}), json::array());
    // Elsewhere, nothing.
    EXPECT_EQ(actionsAt(d, at(d, "駅数")), json::array());
    EXPECT_THROW(codeActionFeature(d, {{"textDocument", {{"uri", d.uri}}}}, utf16),
                 std::invalid_argument);
}

// The server's diagnostics in a range: each fixable finding gets its fix, and the text with
// every preferred fix made has none of those findings left, and no other finding than before.
TEST(LspFeatures, TheServersDiagnosticsGetTheirFixes) {
    TempFolder folder;
    folder.write("map.bmp", monoBmp({"#."}));
    LspDocument d = document(
        "[路線]\r\n路線名=\"みなと線\r\n路線図=map.bmp\r\n駅数=1\r\n駅0001=港町\r\n駅0002=汐見\r\n"
        "[港町]\r\n駅頭=map.bmp\r\n時刻表数=1\r\n時刻表0001=港町平日\r\n[港町平日]\r\n7=05\r\n"
        "08=０８ 18 ２８\r\n09=75\r\n[汐見]\r\n駅図=map.bmp\r\n",
        folder.file("route.tdf"));
    auto codes = [](const LspDocument& doc) {
        std::vector<std::string> out;
        for (const Finding& f : documentFindings(doc).findings)
            out.push_back(findingKind(f.code).name);
        return out;
    };
    EXPECT_EQ(codes(d),
              (std::vector<std::string>{"quote-unmatched", "key-past-count", "key-misspelt",
                                        "key-without-zeros", "full-width-in-hour-line",
                                        "minute-out-of-range"}));
    const json actions = codeActionFeature(d,
                                           {{"textDocument", {{"uri", d.uri}}},
                                            {"range",
                                             {{"start", {{"line", 0u}, {"character", 0u}}},
                                              {"end", {{"line", 16u}, {"character", 0u}}}}},
                                            {"context", {{"diagnostics", json::array()}}}},
                                           utf16);
    ASSERT_EQ(actions.size(), 5u) << actions;
    json all = json::array();
    std::vector<std::string> preferred;
    for (const json& action : actions) {
        if (!action["isPreferred"].get<bool>()) continue;
        preferred.push_back(action["diagnostics"][0]["code"]);
        for (const json& edit : action["edit"]["changes"][d.uri]) all.push_back(edit);
    }
    EXPECT_EQ(preferred,
              (std::vector<std::string>{"quote-unmatched", "key-past-count", "key-misspelt",
                                        "key-without-zeros", "full-width-in-hour-line"}));
    d = document(edited(d, {{"changes", {{d.uri, all}}}}), d.path);
    EXPECT_EQ(codes(d), std::vector<std::string>{"minute-out-of-range"}) << d.text;
}

// Findings the text no longer bears out (the count is already enough), quotes of two kinds and a
// key whose fixed name is taken have no fix.
TEST(LspFeatures, QuickFixesNeedAFix) {
    const LspDocument d = document("[路線]\n路線名='みなと\"\n駅数=2\n駅0001=a\n駅0002=b\n駅1=c\n");
    for (const char* needle : {"駅0002", "'みなと", "駅1="}) {
        SCOPED_TRACE(needle);
        EXPECT_EQ(actionsAt(d, at(d, needle)), json::array());
    }
}

// Edits made from the last back, one overlapping an edit before it left out.
TEST(LspFeatures, EditsOverlappingOthersAreLeftOut) {
    const struct {
        std::vector<RouteEdit> edits;
        const char* after;
        size_t made;
    } cases[] = {
        {{{{4, 5}, "E"}, {{0, 1}, "A"}},
         "Abcd"
         "Efg",
         2},
        {{{{0, 3}, "X"}, {{2, 4}, "Y"}}, "Xdefg", 1},
        {{{{2, 2}, "+"}, {{2, 2}, "-"}}, "ab+cdefg", 1},
        {{{{1, 2}, ""}, {{2, 3}, ""}}, "adefg", 2},
    };
    for (const auto& c : cases) {
        std::string text = "abcdefg";
        EXPECT_EQ(applyEdits(text, c.edits), c.made);
        EXPECT_EQ(text, c.after);
    }
}

// A character code page 932 lacks is a "?" to the reader, which finds no section whose name holds
// one; a fix leaves it as the editor has it.
TEST(LspFeatures, CharactersWithoutACp932FormStayAsWritten) {
    const LspDocument d = document(
        "[路線]\n駅数=1\n駅0001=港😀\n[港😀]\n時刻表数=1\n時刻表0001=t\n[t]\n08=０５ 15(😀)\n");
    EXPECT_TRUE(definitionFeature(d, request(d, at(d, "0001=港", 5)), utf16).is_null());
    const LspDocument read =
        document("[路線]\n駅数=1\n駅0001=港\n[港]\n時刻表数=1\n時刻表0001=t\n[t]\n08=０５ 15(😀)\n");
    const json actions = actionsAt(read, at(read, "０５"));
    ASSERT_EQ(actions.size(), 1u) << actions;
    const std::string text = edited(read, actions[0]["edit"]);
    EXPECT_NE(text.find("08=05 15(😀)\n"), std::string::npos) << text;
}

std::vector<std::string> findingTexts(const TempFolder& folder, const std::string& text) {
    const std::string path = folder.write("f.tdf", cp932(text));
    CheckRun run;
    std::vector<std::string> out;
    for (const Finding& f : checkRouteFile(path.c_str(), "f.tdf", run).findings)
        out.push_back(std::string(findingKind(f.code).name) + " " + f.message);
    return out;
}

// Formatting: blanks around "=" gone, runs of blanks in hour lines one space; notes, quoted
// values, comments and lines that are no key as written. The reader reads the same (check says
// the same), and formatting again changes nothing.
TEST(LspFeatures, FormattingMakesBlanksUniformAndNothingElse) {
    const std::string text =
        "[路線]\r\n  路線名 =  みなと線  \r\n駅数=1\r\n; c = 1\r\n駅0001 =a\r\n 見出し\r\n[a]\r\n"
        "時刻表数=1\r\n時刻表0001=t\r\n[t]\r\n08 = 05  25\t(快速  急行)  45 (x)  99\r\n"
        "09=\"05  25\"\r\n10=05,  25 (\r\n";
    const std::string expected =
        "[路線]\r\n路線名=みなと線\r\n駅数=1\r\n; c = 1\r\n駅0001=a\r\n 見出し\r\n[a]\r\n"
        "時刻表数=1\r\n時刻表0001=t\r\n[t]\r\n08=05 25 (快速  急行) 45 (x) 99\r\n"
        "09=\"05  25\"\r\n10=05, 25 (\r\n";
    const LspDocument d = document(text);
    const std::string formatted =
        edited(d, {{"changes", {{d.uri, formattingFeature(d, json::object(), utf16)}}}});
    EXPECT_EQ(formatted, expected);
    const LspDocument again = document(formatted);
    EXPECT_EQ(formattingFeature(again, json::object(), utf16), json::array());
    TempFolder folder;
    const std::vector<std::string> before = findingTexts(folder, text);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(findingTexts(folder, formatted), before);
}

// Every range in an answer lies in the document.
void expectRangesInside(const LspDocument& d, const json& answer) {
    if (answer.is_object()) {
        for (const auto& [key, value] : answer.items()) {
            if ((key == "start" || key == "end") && value.is_object() && value.contains("line")) {
                const size_t line = value["line"].get<size_t>();
                ASSERT_LT(line, d.lines.size()) << answer;
                const size_t lineEnd =
                    line + 1 < d.lines.size() ? d.lines[line + 1] : d.text.size();
                EXPECT_LE(offsetOf(d, value), lineEnd);
            } else {
                expectRangesInside(d, value);
            }
        }
    } else if (answer.is_array()) {
        for (const json& item : answer) expectRangesInside(d, item);
    }
}

// Every request at every place of documents a reader may trip on answers, or refuses its
// parameters, and points only inside the document.
TEST(LspFeatures, EveryRequestAtEveryPlaceOfOddDocumentsAnswers) {
    const std::string odd[] = {
        "",
        "[",
        "=",
        "\xEF\xBB\xBF[路線]\n駅数=1\n駅0001=a\n[a]\n",
        "x=1\r[路線]\r駅数=2\r駅0001=\r駅0002=\"\r[]\r時刻表数=1\r時刻表0001=\r",
        "[路線]\n駅数=300\n駅0001=a\n[a]\n周辺案内数=1\n周辺案内0001案内図=\n時刻表数="
        "1\n時刻表0001=a\n08=05(\n",
        "[路線]\n駅数=1\n駅0001=😀\n[😀]\n;c=1\n[路線]\n駅数=9\n" + std::string(300, 'x') + "=" +
            std::string(300, '5') + "\n",
        "[路線]\r\n駅数=1\r\n駅0001='a'\r\n[A]\r\n時刻表数=1\r\n時刻表0001=a\r\n",
    };
    for (const std::string& text : odd) {
        SCOPED_TRACE(text.substr(0, 40));
        const LspDocument d = document(text);
        for (size_t f = 0; f < lspFeatureCount; ++f) {
            for (uint32_t line = 0; line < d.lines.size() + 1; ++line) {
                for (uint32_t character = 0; character < 12; ++character) {
                    const json position = {{"line", line}, {"character", character}};
                    json params = request(d, position);
                    params["newName"] = "b";
                    params["context"] = {
                        {"includeDeclaration", true},
                        {"diagnostics",
                         json::array({{{"code", "key-past-count"},
                                       {"range", {{"start", position}, {"end", position}}}},
                                      {{"code", "quote-unmatched"},
                                       {"range", {{"start", position}, {"end", position}}}},
                                      {{"code", "key-misspelt"},
                                       {"range", {{"start", position}, {"end", position}}}},
                                      {{"code", "section-not-found"},
                                       {"range", {{"start", position}, {"end", position}}}}})}};
                    try {
                        expectRangesInside(d, lspFeatures[f].handler(d, params, utf16));
                    } catch (const std::invalid_argument&) {
                    }
                }
            }
        }
    }
}

// `check --fix` writes the same fixes into the file, in code page 932 with its own line ends;
// checked again, the fixed findings are gone and the rest stay. A fix bringing a station into
// reading with findings of its own, and a count taking in a station, are suggestions, which
// --unsafe writes in rounds.
TEST(LspFeatures, CheckFixWritesTheFixesIntoTheFile) {
    TempFolder folder;
    const std::string before = cp932(
        "[路線]\r\n路線名=みなと線\r\n駅数=1\r\n駅1=港町\r\n駅0002=汐見\r\n"
        "[港町]\r\n時刻表数=1\r\n時刻表0001=平日\r\n[平日]\r\n7=05 ２５\r\n08=75\r\n[汐見]\r\n");
    const std::string path = folder.write("route.tdf", before);
    std::string problem;
    EXPECT_EQ(fixRouteFile(path.c_str(), "route.tdf", problem), 0u) << problem;
    EXPECT_EQ(problem, "");
    EXPECT_EQ(readFile(path), before);
    // The station's key with its zeros brings its timetable into reading: its hour key and then
    // its hour line are fixed in the rounds after.
    EXPECT_EQ(fixRouteFile(path.c_str(), "route.tdf", problem, FixReach::suggestions), 4u)
        << problem;
    EXPECT_EQ(problem, "");
    EXPECT_EQ(
        utf8(readFile(path)),
        "[路線]\r\n路線名=みなと線\r\n駅数=2\r\n駅0001=港町\r\n駅0002=汐見\r\n"
        "[港町]\r\n時刻表数=1\r\n時刻表0001=平日\r\n[平日]\r\n07=05 25\r\n08=75\r\n[汐見]\r\n");
    CheckRun run;
    std::vector<std::string> left;
    for (const Finding& finding : checkRouteFile(path.c_str(), "route.tdf", run).findings)
        left.push_back(findingKind(finding.code).name);
    EXPECT_EQ(left, (std::vector<std::string>{"picture-not-found", "picture-not-found",
                                              "minute-out-of-range", "picture-not-found"}));
    // Nothing left to fix: the file is not written again.
    EXPECT_EQ(fixRouteFile(path.c_str(), "route.tdf", problem, FixReach::suggestions), 0u);
    EXPECT_EQ(problem, "");
    // One that is not there is check's to tell of.
    EXPECT_EQ(fixRouteFile(folder.file("none.tdf").c_str(), "none.tdf", problem), 0u);
    EXPECT_EQ(problem, "");
}

// A file with a byte-order mark is fixed in its own form, the mark kept, as the language server
// fixes the text an editor shows of it; one whose Unicode is not well-formed is left as it is.
TEST(LspFeatures, CheckFixKeepsAByteOrderMark) {
    TempFolder folder;
    const std::u16string text = u"[路線]\r\n路線名='みなと線😀\r\n駅数=0\r\n";
    const std::u16string fixed = u"[路線]\r\n路線名='みなと線😀'\r\n駅数=0\r\n";
    for (const Encoding encoding : {Encoding::utf8, Encoding::utf16le, Encoding::utf16be}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const std::string path = folder.write("marked.tdf", unicodeFile(text, encoding));
        std::string problem;
        EXPECT_EQ(fixRouteFile(path.c_str(), "marked.tdf", problem), 1u) << problem;
        EXPECT_EQ(problem, "");
        EXPECT_EQ(readFile(path), unicodeFile(fixed, encoding));
    }
    // A lone surrogate, and UTF-8 that is none.
    for (const std::string& bad : {std::string("\xFF\xFE[\0\n\0\x00\xD8=\0'\0", 12),
                                   std::string("\xEF\xBB\xBF[a]\nb='\xC3\n")}) {
        const std::string path = folder.write("bad.tdf", bad);
        std::string problem;
        EXPECT_EQ(fixRouteFile(path.c_str(), "bad.tdf", problem), 0u);
        EXPECT_EQ(problem, "is not fixed: its Unicode text is not well-formed");
        EXPECT_EQ(readFile(path), bad);
    }
}

// The command: the fixes said on standard error, then what is left shown; LF line ends kept; a
// value given to the flag refused.
TEST(LspFeatures, CheckFixOnTheCommandLine) {
    TempFolder folder;
    folder.write("map.bmp", monoBmp({"#."}));
    folder.write("route.tdf", cp932("[路線]\n路線名='みなと線\n路線図=map.bmp\n駅数=0\n"));
    const Outcome fixed = run("check --fix route.tdf", folder.path);
    EXPECT_EQ(fixed.status, 0) << fixed.out;
    EXPECT_EQ(fixed.err, "stavora: route.tdf: 1 fixes written\n");
    EXPECT_EQ(fixed.out, "");
    EXPECT_EQ(readFile(folder.file("route.tdf")),
              cp932("[路線]\n路線名='みなと線'\n路線図=map.bmp\n駅数=0\n"));
    const Outcome refused = run("check --fix=yes route.tdf", folder.path);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.rfind("stavora: check: --fix takes no value\n", 0), 0u) << refused.err;
}

}  // namespace
