// `stavora extract`: databases back into route files and pictures, run as the user runs it,
// over real files; what the files cannot say named at its line; damaged databases, names that
// try to leave the folder, read-only folders and symbolic links.
#include "extract/extract.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "export/pdb_writer.h"
#include "extract/file_names.h"
#include "pdb/database_tree.h"
#include "pdb/pdb_format.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/cli_run.h"
#include "tests/seams/fault_switches.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

// One hour as a test wants it stored. Neither the hour nor the minutes are checked, so a case can
// ask for values a route file has no place for, such as hour 25 or minute 255.
struct HourOfDepartures {
    uint8_t hour;
    // Notes are raw bytes, stored as given. setHours keeps a note's length in a uint8_t, so a note
    // may have at most 255 bytes.
    std::vector<std::pair<uint8_t, std::string>> departures;  // minute and note ("" for none)
};

// Gives a stored timetable the hours, as one block laid out as the store keeps it.
void setHours(Timetable& t, const std::vector<HourOfDepartures>& hours) {
    // The block is allocated once, so its totals have to be known first. `notes` counts bytes and
    // `noted` counts departures that have a note: for hour 5 with "a)b" at 10 and "c\nd" at 20,
    // departures is 2, notes is 6 and noted is 2.
    size_t departures = 0, notes = 0, noted = 0;
    for (const HourOfDepartures& h : hours) {
        departures += h.departures.size();
        for (const auto& d : h.departures) {
            notes += d.second.size();
            noted += d.second.empty() ? 0 : 1;
        }
    }
    // The timetable owns its block, so the old one is released before the pointer to it is
    // overwritten.
    zeroFree(t.hours);
    t.hours = static_cast<TimetableHour*>(
        zeroAlloc(timetableBlockBytes(hours.size(), departures, notes)));
    // The accessors below receive only the timetable, so the counts must be filled in before they
    // are asked where the departures and the notes begin.
    t.hourCount = static_cast<uint8_t>(hours.size());
    t.departureCount = static_cast<uint16_t>(departures);
    t.noteCount = static_cast<uint16_t>(noted);
    t.noteBytes = static_cast<uint32_t>(notes);
    Departure* d = timetableDepartures(t);
    char* note = timetableNotes(t);
    // `d` and `note` run on from hour to hour and never start again: with two departures in hour 5
    // and one in hour 23, entries 0 and 1 belong to hour 5 and entry 2 to hour 23. Only the counts
    // in the hours tell them apart.
    for (size_t i = 0; i < hours.size(); ++i) {
        t.hours[i] = {hours[i].hour, static_cast<uint8_t>(hours[i].departures.size())};
        for (const auto& [minute, text] : hours[i].departures) {
            *d++ = {minute, static_cast<uint8_t>(text.size())};
            // Notes follow each other without a terminator, and the length in the departure is
            // what separates them. An empty note copies nothing and leaves `note` where it is.
            std::memcpy(note, text.data(), text.size());
            note += text.size();
        }
    }
}

// Takes the pointer by reference so that the field in the route itself changes. The old text is
// freed first, and the new one then belongs to the route.
void rename(CountedString*& text, const std::string& bytes) {
    zeroFree(text);
    text = makeText(bytes);
}

// Like rename, but for a picture that the caller has already made: ownership of `with` passes to
// the route, so one picture must not be given to two fields.
void repaint(MonoImage*& picture, MonoImage* with) {
    zeroFree(picture);
    picture = with;
}

// A route "r" of stations named as given, each with the numbers of timetables and guides.
Route* routeOf(const std::string& name, const std::vector<std::string>& stations,
               int timetables = 0, int guides = 0) {
    // Every station gets the same shape. makeRoute names each timetable "t" and each guide "g", so
    // a case with two timetables in a station has them share a name unless it renames one.
    std::vector<std::pair<int, int>> shape(stations.size(), {timetables, guides});
    Route* route = makeRoute(name, shape);
    for (size_t i = 0; i < stations.size(); ++i) rename(route->stations[i].name, stations[i]);
    return route;
}

// Holds departures with and without a note, in two hours that are not adjacent. Cases give it to
// several timetables when these have to be alike.
const std::vector<HourOfDepartures> someHours = {{5, {{5, ""}, {25, "快"}}}, {23, {{3, ""}}}};

// Fixture for the round trip: a test builds routes into the store, exportStore turns them into a
// database and empties the store, the test runs extract on that file, and convertBack makes a
// database from the route files. Equal bytes at both ends mean that nothing was lost.
class Extract : public ReportTest {
protected:
    // Exports what the store holds into the test's folder; the database's bytes.
    std::string exportStore() {
        // An EXPECT, since gtest's ASSERT macros need a function that returns void. The store is
        // emptied afterwards, so a route pointer kept from building the case must not be used
        // after this call.
        EXPECT_TRUE(exportDatabase(folder.path.c_str()));
        registryReleaseAll();
        return readFile(folder.file("StavoraDB.PDB"));
    }
    // Converts the extracted route files back, in sorted order; the database's bytes.
    std::string convertBack(const std::string& from) {
        fs::create_directories(folder.file("back"));
        // The pattern is left unquoted so that it can be expanded. The number at the start of each
        // file name makes sorted order the order of the routes, which the records of the database
        // depend on.
        Outcome back = run("convert --out back " + from + "/*.tdf", folder.path);
        // A test may convert several times into the same folder. If a conversion failed, the
        // database read below could be the one left by an earlier case, so the status has to be
        // checked as well.
        EXPECT_EQ(back.status, 0) << back.err;
        return readFile(folder.file("back/StavoraDB.PDB"));
    }
    TempFolder folder;
};

void add(Route* route) {
    // A failed ASSERT leaves only this function; the test that called it goes on.
    ASSERT_TRUE(registryAdd(route));
}

// The stations and timetables of a case, built into the store; `warnings` are the lines of the
// route file named, each with a piece of its text, none when the database comes back whole.
struct LossCase {
    const char* name;
    // A function and not a finished route, because the store is shared: the case must be built
    // only after the one before it has been released.
    std::function<void()> build;
    std::vector<std::pair<int, std::string>> warnings;
};

// Calling this builds no route; each case is built when its `build` is run. An empty `warnings` is
// the stricter demand: the converted database must then equal the exported one byte for byte.
std::vector<LossCase> lossCases() {
    return {
        {"names with blanks and quotes at their ends",
         [] {
             // Blanks and quotes at the ends are what a reader that trims values or strips a pair
             // of quotes would lose. No warning is expected, so each of these names has to come
             // back with them.
             Route* r = routeOf(" r ", {" s", "\"s\"", "'x'"}, 1, 1);
             rename(r->stations[0].timetables[0].name, cp932("\t平日 "));
             setHours(r->stations[0].timetables[0], someHours);
             rename(r->stations[1].guides[0].text, cp932("  港の\"灯台\"  "));
             // The name is two quote characters, not an empty name.
             rename(r->stations[2].guides[0].name, "\"\"");
             add(r);
         },
         {}},
        {"a station named as the route's section, a timetable named as its station",
         [] {
             // Sections are found by name, and [路線] is the section that opens the route file. A
             // station and a timetable of that name, and a timetable named as its own station,
             // must still come back whole.
             Route* r = routeOf("r", {cp932("路線"), "s"}, 1, 0);
             rename(r->stations[0].timetables[0].name, cp932("路線"));
             setHours(r->stations[0].timetables[0], someHours);
             rename(r->stations[1].timetables[0].name, "s");
             setHours(r->stations[1].timetables[0], {{7, {{0, "x"}}}});
             repaint(r->stations[1].map, makePicture(20, 3, 0x5A));
             add(r);
         },
         {}},
        {"two stations of one name, alike",
         [] {
             // Both stations read the one section named "s". As their hours and maps are the same,
             // that loses nothing and no warning is due; the case below of two stations not alike
             // shows the opposite.
             Route* r = routeOf("r", {"s", "s"}, 1, 1);
             for (int i = 0; i < 2; ++i) {
                 setHours(r->stations[i].timetables[0], someHours);
                 repaint(r->stations[i].map, makePicture(16, 2, 0x81));
             }
             add(r);
         },
         {}},
        {"an hour line longer than the reader reads as a person writes it",
         [] {
             // Written as "00(a) 01(a) …", the 45 departures take 45 * 5 + 44 = 269 bytes, more
             // than the 258 the reader reads. Written as "0(a)1(a)…" they take 10 * 4 + 35 * 5 =
             // 215 and fit.
             Route* r = routeOf("r", {"s"}, 2, 0);
             HourOfDepartures full{6, {}};
             for (uint8_t m = 0; m < 45; ++m) full.departures.push_back({m, "a"});
             // Without a name of its own the second timetable would read the section of the first.
             rename(r->stations[0].timetables[1].name, "u");
             // Hour 7 fits only in its short form: "09(", 255 bytes and ")" make 259, while "9("
             // in front makes 258.
             setHours(r->stations[0].timetables[0], {full, {7, {{9, std::string(255, 'n')}}}});
             // Minute 255 has three digits in either form, and "255(", 253 bytes of note and ")"
             // make exactly 258. The blank that ends the note has to survive, and so does a note
             // that is itself an opening parenthesis.
             setHours(r->stations[0].timetables[1],
                      {{1, {{255, std::string(252, 'z') + " "}}}, {24, {{0, "("}}}});
             add(r);
         },
         {}},
        {"pictures of every size",
         [] {
             Route* r = routeOf("r", {"s", "t"}, 0, 2);
             // Pictures without area keep their other dimension: 0x5 here and 17x0 below have no
             // bytes, yet must not come back as 0x0.
             repaint(r->map, makePicture(0, 5, 0));
             repaint(r->stations[0].map, makePicture(17, 0, 0));
             // Rows are stored in 16-bit words, while BMP rows are padded to 32 bits: one pixel
             // takes 2 bytes here and 4 in the file, 33 pixels take 6 and 8. With 0xFF the 15 bits
             // beside the single pixel are set too, and the byte comparison wants them back.
             repaint(r->stations[0].guides[0].picture, makePicture(1, 1, 0xFF));
             repaint(r->stations[0].guides[1].picture, makePicture(33, 2, 0xC3));
             repaint(r->stations[1].map, makePicture(1008, 65, 0x0F));
             add(r);
             // A second route makes a second route file, so the order of the routes is tested as
             // well.
             add(routeOf("second", {}));
         },
         {}},
        {"two stations of one name, not alike",
         [] {
             Route* r = routeOf("r", {"s", "s"});
             repaint(r->stations[1].map, makePicture(16, 2, 0x81));
             add(r);
         },
         {{6, "station 2 \"s\" reads the section of an earlier station \"s\""}}},
        {"two stations alike but for the case of letters",
         [] {
             // The reader ignores the case of letters when it looks for a section, so "AB" gets
             // the section of "ab" with its hours, although its own timetable is empty.
             Route* r = routeOf("r", {"ab", "AB"}, 1);
             setHours(r->stations[0].timetables[0], someHours);
             add(r);
         },
         {{6, "station 2 \"AB\" reads the section of an earlier station \"ab\""}}},
        {"two timetables of one name, not alike",
         [] {
             Route* r = routeOf("r", {"s"}, 2);
             setHours(r->stations[0].timetables[0], someHours);
             add(r);
         },
         {{11, "timetable 2 \"t\" reads the section of an earlier timetable \"t\""}}},
        {"a note with a closing parenthesis, and one with a line break",
         [] {
             Route* r = routeOf("r", {"s"}, 1);
             setHours(r->stations[0].timetables[0], {{5, {{10, "a)b"}, {20, "c\nd"}}}});
             add(r);
         },
         {{14, "a note holds \")\""}, {14, "a note holds a line break or a zero byte"}}},
        {"a name with a line break, a text with a character held twice",
         [] {
             Route* r = routeOf("r", {"a\r\nb"}, 0, 1);
             rename(r->stations[0].guides[0].text, "\xEE\xE0");
             add(r);
         },
         {{5, "station 1's name holds a line break or a zero byte"},
          {13, "guide 1's text holds characters that the reader takes back as others"}}},
        {"a station without a name that has a timetable",
         [] {
             // A name of a single blank counts as no name, although blanks around other names are
             // kept, as the first case shows.
             Route* r = routeOf("r", {" "}, 1);
             add(r);
         },
         {{5, "station 1 \" \" has no name"}}},
        {"hours the reader does not keep",
         [] {
             Route* r = routeOf("r", {"s"}, 1);
             HourOfDepartures many{8, {}};
             for (int m = 0; m < 61; ++m) many.departures.push_back({static_cast<uint8_t>(m), ""});
             setHours(
                 r->stations[0].timetables[0],
                 {{0, {{1, ""}}}, {9, {}}, {7, {{1, ""}}}, many, {6, {{2, ""}}}, {25, {{2, ""}}}});
             add(r);
         },
         {{13, "hour 0 is not one of 01 to 24"},
          {13, "hour 9 is stored without departures"},
          {13, "hour 25 is not one of 01 to 24"},
          {15, "hour 8 has 61 departures, and the reader keeps the first 60"},
          {16, "hour 6 comes after hour 8"}}},
        // "00(n…n) 07": 258 bytes as a person writes it, 259 with a byte more of note; the
        // reader would read the second as "00(n…n) 0", so it is written as short as it can be.
        {"hour lines of 258 and 259 bytes as a person writes them",
         [] {
             Route* r = routeOf("r", {"s"}, 1);
             // Hour 5 is 3 + 251 + 4 = 258 bytes and may stay as a person writes it. Hour 6 would
             // be 259, but as "0(n…n)7" it is 2 + 252 + 2 = 256.
             setHours(r->stations[0].timetables[0], {{5, {{0, std::string(251, 'n')}, {7, ""}}},
                                                     {6, {{0, std::string(252, 'n')}, {7, ""}}}});
             add(r);
         },
         {}},
        {"an hour line longer than the reader reads however it is written",
         [] {
             Route* r = routeOf("r", {"s"}, 1);
             // At its shortest "0(ab)1(ab)…44(ab": 259 bytes.
             HourOfDepartures full{9, {}};
             // With all notes closed this takes 10 * 5 + 35 * 6 = 260 bytes, and leaving the last
             // one open saves only one. Without the last note the line ends in "44" and takes 256,
             // so a single note is given up.
             for (uint8_t m = 0; m < 45; ++m) full.departures.push_back({m, "ab"});
             setHours(r->stations[0].timetables[0], {full});
             add(r);
         },
         {{14,
           "hour 9's line is longer than the 258 bytes the reader reads, however it is "
           "written: its last 1 notes are left out"}}},
        {"single bytes that are no character, which the reader passes through",
         [] {
             Route* r = routeOf("r", {"s\x80"}, 1, 1);
             rename(r->stations[0].timetables[0].name, "t\xA0");
             // None of these bytes is a character in code page 932, so a conversion through
             // another character set could replace them. They are expected back unchanged and
             // without a warning.
             setHours(r->stations[0].timetables[0], {{5, {{1, "\xFD\xFE\xFF"}, {2, "\x80"}}}});
             rename(r->stations[0].guides[0].text,
                    "\xFF\xFE\x80\xA0\xFD");  // not a byte-order mark
             add(r);
         },
         {}},
        // 0xEEE0 and 0xFBFC are one character: the reader folds the first into the second, and
        // both names find the first section.
        {"two stations whose names differ only in a character held twice",
         [] {
             Route* r = routeOf("r", {"\xEE\xE0", "\xFB\xFC"});
             // Only the first station gets this map, so the two are not alike and the shared
             // section is a real loss.
             repaint(r->stations[0].map, makePicture(16, 2, 0x81));
             add(r);
         },
         {{5, "station 1's name holds characters that the reader takes back as others"},
          {6, "station 2 \"" + utf8("\xFB\xFC") + "\" reads the section of an earlier station"}}},
        {"two timetables whose names differ only in a character held twice",
         [] {
             Route* r = routeOf("r", {"s"}, 2);
             // The two names differ both in the case of a letter and in the doubled character, so
             // they match only if the reader's two foldings are applied together. Both warnings
             // concern timetable 2 and carry its line, 11.
             rename(r->stations[0].timetables[0].name, "a\xFB\xFC");
             rename(r->stations[0].timetables[1].name, "A\xEE\xE0");
             setHours(r->stations[0].timetables[0], someHours);
             add(r);
         },
         {{11, "timetable 2's name holds characters that the reader takes back as others"},
          {11,
           "timetable 2 \"A" + utf8("\xEE\xE0") + "\" reads the section of an earlier timetable"}}},
    };
}

TEST_F(Extract, WritesWhatConvertsBackOrNamesTheLoss) {
    for (const LossCase& c : lossCases()) {
        SCOPED_TRACE(c.name);
        registryReleaseAll();
        c.build();
        const std::string database = exportStore();
        // Files of an earlier case would be taken up by the pattern in convertBack; the case with
        // a second route, for one, leaves a file numbered 0002.
        fs::remove_all(folder.file("ex"));
        Outcome extract = run("extract --out ex StavoraDB.PDB", folder.path);
        std::vector<std::string> lines;
        // Only text ended by a line break becomes a line, so an unfinished last line would be
        // missing from the count checked below.
        for (size_t at = 0, end; (end = extract.err.find('\n', at)) != std::string::npos;
             at = end + 1) {
            lines.push_back(extract.err.substr(at, end - at));
        }
        EXPECT_EQ(lines.size(), c.warnings.size()) << extract.err;
        // The loop below uses one index for both lists, so it may run only when they are of equal
        // length.
        if (lines.size() != c.warnings.size()) continue;
        for (size_t i = 0; i < lines.size(); ++i) {
            // The cases that expect warnings name their first route "r", so a line begins, for
            // example, "ex/0001-r.tdf:6: warning: ".
            const std::string head = "ex/0001-" + utf8(std::string(1, 'r')) +
                                     ".tdf:" + std::to_string(c.warnings[i].first) + ": warning: ";
            EXPECT_EQ(lines[i].compare(0, head.size(), head), 0) << lines[i];
            EXPECT_NE(lines[i].find(c.warnings[i].second), std::string::npos) << lines[i];
        }
        if (c.warnings.empty()) {
            EXPECT_EQ(extract.status, 0) << extract.err;
            // Compared inside EXPECT_TRUE so that a difference does not print two binary
            // databases.
            EXPECT_TRUE(convertBack("ex") == database) << "the database differs";
        } else {
            // Status 1 here means that something was lost, not that nothing was written: the route
            // files are there all the same.
            EXPECT_EQ(extract.status, 1);
        }
    }
}

// An hour line longer than the reader reads as a person writes it: written as short as it reads
// the same, the last note left open only when that makes it fit, and when nothing makes it fit,
// without its last notes, so that every departure comes back. Each case: the hour as stored, the
// line written, and the hour that converting the route file gives back.
TEST_F(Extract, AnHourLineTooLongLosesTheLeastItCan) {
    // The lengths lie on either side of the limit of 258 bytes. "0 1(" and 253 bytes and ")" make
    // 258; with 254 bytes the line fits only without the ")"; "0(", 255 bytes and ")1" make 259,
    // and there the note is not last, so it cannot be left open.
    const std::string n253(253, 'n'), n254(254, 'n'), n255(255, 'n');
    const struct {
        const char* name;
        HourOfDepartures stored;
        // What follows "09=" up to the end of the line. The blank in "0 1" cannot be saved:
        // without it the two minutes would run together as "01".
        std::string line;
        HourOfDepartures back;
    } cases[] = {
        {"as short as it can be, every note closed",
         {9, {{0, ""}, {1, n253}}},
         "0 1(" + n253 + ")",
         {9, {{0, ""}, {1, n253}}}},
        {"the last note left open",
         {9, {{0, ""}, {1, n254}}},
         "0 1(" + n254,
         {9, {{0, ""}, {1, n254}}}},
        // Cut at 258 bytes, "0(n…n)1" would lose the second departure.
        {"a note left out, not a departure",
         {9, {{0, n255}, {1, ""}}},
         "0 1",
         {9, {{0, ""}, {1, ""}}}},
    };
    // Each call writes StavoraDB.PDB in the same folder, so the file left for extract is that of
    // the last call.
    const auto databaseOf = [&](const HourOfDepartures& hour) {
        registryReleaseAll();
        Route* r = routeOf("r", {"s"}, 1);
        setHours(r->stations[0].timetables[0], {hour});
        add(r);
        return exportStore();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The database of the hour meant, then the one extracted, which stays in the folder.
        const std::string meant = databaseOf(c.back);
        databaseOf(c.stored);
        fs::remove_all(folder.file("ex"));
        const Outcome extract = run("extract --out ex StavoraDB.PDB", folder.path);
        // Leaving the last note open loses nothing and gives status 0. Only the case whose note is
        // dropped has other departures coming back, and it gives 1.
        EXPECT_EQ(extract.status, c.back.departures == c.stored.departures ? 0 : 1) << extract.err;
        const std::string text = readFile(folder.file("ex/0001-r.tdf"));
        // The search includes the line break before the key, so that "09=" is found only at the
        // start of a line. The value begins 5 bytes on, after CR, LF and "09=".
        const size_t at = text.find("\r\n09=");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at + 5, text.find('\r', at + 5) - at - 5), c.line);
        EXPECT_TRUE(convertBack("ex") == meant) << "the database differs from the hour meant";
    }
}

// Every file in `folder`, with the kind of each: "name" for a regular file, "name@" for a link.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    // The error code keeps a folder that cannot be opened from throwing: the set is then empty. A
    // test that expects an empty set therefore does not tell an empty folder from an absent one.
    // Subfolders are listed by plain name and not entered.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) {
        names.insert(e.path().filename().string() + (e.is_symlink() ? "@" : ""));
    }
    return names;
}

// The sample converted in `folder`; the database's bytes.
std::string sampleDatabase(const TempFolder& folder) {
    // Without --out, convert puts the database into the folder it is run in.
    EXPECT_EQ(run("convert '" + copySample(folder) + "'", folder.path).status, 0);
    return readFile(folder.file("StavoraDB.PDB"));
}

TEST(ExtractFiles, TheSampleComesBackAsOneRouteFileAndItsPictures) {
    TempFolder folder;
    const std::string database = sampleDatabase(folder);
    Outcome extract = run("extract --out new/ex StavoraDB.PDB", folder.path);
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.err, "");
    const std::string routeFile = "new/ex/0001-" + std::string("みなと臨海線") + ".tdf";
    // Only the route file is printed; the eight pictures written beside it are not. With four
    // stations that have one, two, no and no guides, the folder holds 1 + 1 + 4 + 3 = 9 files.
    EXPECT_EQ(extract.out, routeFile + "\n");
    EXPECT_EQ(entries(folder.file("new/ex")),
              (std::set<std::string>{
                  "0001-みなと臨海線.tdf", "0001-みなと臨海線-route.bmp",
                  "0001-みなと臨海線-001-station.bmp", "0001-みなと臨海線-001-001-guide.bmp",
                  "0001-みなと臨海線-002-station.bmp", "0001-みなと臨海線-002-001-guide.bmp",
                  "0001-みなと臨海線-002-002-guide.bmp", "0001-みなと臨海線-003-station.bmp",
                  "0001-みなと臨海線-004-station.bmp"}));
    // As a person writes it: code page 932, CRLF, the route's section first.
    const std::string text = readFile(folder.file(routeFile));
    const std::string head = cp932("[路線]\r\n路線名=みなと臨海線\r\n");
    EXPECT_EQ(text.compare(0, head.size(), head), 0);
    // The first line feed must come directly after the first carriage return, which fails if a
    // bare line feed ends an earlier line.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_NE(text.find(cp932("\r\n\r\n[港町平日上り]\r\n05=05 25 45\r\n")), std::string::npos);
    // The pictures are the sample's own, as a BMP reader other than the import sees them.
    const std::string route = readFile(folder.file("new/ex/0001-みなと臨海線-route.bmp"));
    EXPECT_EQ(route.compare(0, 2, "BM"), 0);
    // Byte 28 is the low byte of the BMP's bit count: 14 bytes of file header, then 14 into the
    // info header.
    EXPECT_EQ(static_cast<uint8_t>(route[28]), 1) << "one bit per pixel";
    TempFolder again;
    fs::create_directories(again.file("out"));
    EXPECT_EQ(run("convert --out '" + again.file("out") + "' '" + folder.file(routeFile) + "'",
                  folder.path)
                  .status,
              0);
    EXPECT_EQ(readFile(again.file("out/StavoraDB.PDB")), database);
    EXPECT_EQ(palmPdbSummary(again.file("out/StavoraDB.PDB")),
              palmPdbSummary(folder.file("StavoraDB.PDB")));
}

// Big-endian numbers patched into a database's bytes.
void put16(std::string& db, size_t at, uint32_t value) {
    // Overwrites two bytes in place, high byte first, and never lengthens the database; bits above
    // the lower sixteen are dropped.
    db[at] = static_cast<char>(value >> 8);
    db[at + 1] = static_cast<char>(value);
}
void put32(std::string& db, size_t at, uint32_t value) {
    put16(db, at, value >> 16);
    put16(db, at + 2, value & 0xFFFF);
}
uint32_t offsetOf(const std::string& db, size_t record) {
    uint32_t value = 0;
    // The record list begins at byte 78 with 8 bytes for each record, the first four being its
    // offset. Record 1, the first route, thus has its offset at byte 86.
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(db[78 + record * 8 + i]);
    return value;
}

TEST(ExtractFiles, ADamagedOrForeignDatabaseIsRefusedWithNothingWritten) {
    TempFolder folder;
    const std::string good = sampleDatabase(folder);
    const uint32_t route = offsetOf(good, 1);
    const struct {
        const char* name;
        // Takes the database by value, so each case damages its own copy and `good` stays whole
        // for the next.
        std::function<std::string(std::string)> damage;
        const char* error;
    } cases[] = {
        {"empty", [](std::string) { return std::string(); }, "shorter than a header"},
        {"cut in the header", [](std::string db) { return db.substr(0, 77); },
         "shorter than a header"},
        {"cut in the record list", [](std::string db) { return db.substr(0, 90); },
         "record list runs past the end"},
        {"cut in the last record", [](std::string db) { return db.substr(0, db.size() - 1); },
         "runs past the end of the record"},
        {"cut half-way", [](std::string db) { return db.substr(0, db.size() / 2); }, "offset"},
        {"an offset past the end",
         [](std::string db) {
             // Entries are counted from record 0, so this is the offset of record 3.
             put32(db, 78 + 3 * 8, static_cast<uint32_t>(db.size() + 10));
             return db;
         },
         "offset"},
        {"offsets that decrease",
         [](std::string db) {
             put32(db, 78 + 2 * 8, offsetOf(db, 1) - 1);
             return db;
         },
         "offsets do not increase"},
        {"more stations counted than listed",
         [route](std::string db) {
             // A route record begins with its name, a length byte and that many bytes, and the
             // count of stations follows. Raising it to 200 makes the reader take more references
             // than the record lists.
             const size_t count = route + 1 + static_cast<uint8_t>(db[route]);
             put16(db, count, 200);
             return db;
         },
         "record 1: "},
        {"a station referenced twice",
         [route](std::string db) {
             // Two bytes further than the count lies the first station reference, and `first + 2`
             // is the second. Record 2 is the route's first station, so the route now names it
             // twice.
             const size_t first = route + 1 + static_cast<uint8_t>(db[route]) + 2;
             put16(db, first + 2, 2);
             return db;
         },
         "referenced twice"},
        {"a record that does not exist",
         [](std::string db) {
             // Record 0 is the directory: two bytes of count, then the number of the first route,
             // which is what gets replaced.
             put16(db, offsetOf(db, 0) + 2, 900);
             return db;
         },
         "no such record"},
        {"another program's database",
         [](std::string db) {
             // Bytes 60 to 63 hold the type and 64 to 67 the creator, so only the creator is
             // changed here.
             db.replace(64, 4, "XXXX");
             return db;
         },
         "not a database of this program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("bad.pdb", c.damage(good));
        Outcome extract = run("extract --out ex bad.pdb", folder.path);
        EXPECT_EQ(extract.status, 1);
        EXPECT_EQ(extract.out, "");
        EXPECT_EQ(extract.err.compare(0, 17, "stavora: bad.pdb:"), 0) << extract.err;
        EXPECT_NE(extract.err.find(c.error), std::string::npos) << extract.err;
        EXPECT_EQ(std::count(extract.err.begin(), extract.err.end(), '\n'), 1) << extract.err;
        // The folder is not removed between cases, so one case that made it would make the later
        // ones fail too.
        EXPECT_FALSE(fs::exists(folder.file("ex"))) << "nothing is written, not even the folder";
    }
}

TEST(ExtractFiles, WhatTheFileSaysOfItselfAndNoRouteAtAllAreNamed) {
    TempFolder folder;
    const std::string good = sampleDatabase(folder);
    std::string dated = good;
    // Byte 40 is the modification date: 32 bytes of name, 2 of attributes, 2 of version and 4 of
    // creation date come before it.
    put32(dated, 40, 0x7000000);
    std::string flagged = good;
    // The fifth byte of the entry for record 1 is its attributes, which the converter sets to
    // 0x40.
    flagged[78 + 8 + 4] = 0;
    // The header, one entry, the gap and a directory of no routes.
    std::string empty = good.substr(0, 78);
    put16(empty, 76, 1);
    // The offset 0x58 is 88: 78 bytes of header, 8 of entry and 2 of gap. The last two bytes are
    // the directory's count, zero. The length is passed because the literal contains zero bytes.
    empty += std::string("\0\0\0\x58\x40\0\0\0\0\0\0\0", 12);
    const struct {
        const char* name;
        std::string database;
        const char* warning;
        bool written;
    } cases[] = {
        {"another modification date", dated, "the database's header", true},
        {"another record attribute", flagged, "the record list's attributes", true},
        {"no route", empty, "holds no route", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.file("ex"));
        folder.write("odd.pdb", c.database);
        Outcome extract = run("extract --out ex odd.pdb", folder.path);
        // All three cases end with status 1, also those whose files are written, since something
        // in the database could not be carried over. Warnings begin with the database's name,
        // while errors begin with "stavora: ".
        EXPECT_EQ(extract.status, 1);
        EXPECT_EQ(extract.err.compare(0, 18, "odd.pdb: warning: "), 0) << extract.err;
        EXPECT_NE(extract.err.find(c.warning), std::string::npos) << extract.err;
        EXPECT_EQ(fs::exists(folder.file("ex")), c.written);
    }
}

TEST_F(Extract, NamesThatTryToLeaveTheFolderStayInIt) {
    // The number in front comes from the order in which the routes are added, so these entries
    // must keep their order. Where nothing usable is left of a name, as with "..", the dash goes
    // too.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"../../evil", "0001-_.._evil.tdf"},
        {"..", "0002.tdf"},
        {"a/b\\c:d", "0003-a_b_c_d.tdf"},
        {"CON", "0004-CON_.tdf"},
        {" .x. ", "0005-x.tdf"},
        {"x\x01y\x7F", "0006-x_y_.tdf"},
        {"*?\"<>|", "0007-______.tdf"},
        {std::string(200, 'a'), "0008-" + std::string(64, 'a') + ".tdf"},
        {cp932("表示"), "0009-表示.tdf"},
        {"\xEE\xE0\x81", "0010-__.tdf"},
        {"/", "0011-_.tdf"},
    };
    for (const auto& [name, file] : names) add(routeOf(name, {}));
    exportStore();
    Outcome extract = run("extract --out inner/ex StavoraDB.PDB", folder.path);
    std::set<std::string> expected;
    for (const auto& [name, file] : names) expected.insert(file);
    EXPECT_EQ(entries(folder.file("inner/ex")), expected) << extract.err;
    // Nothing may appear beside the output folder, where a name with "../" would have put it.
    EXPECT_EQ(entries(folder.file("inner")), std::set<std::string>{"ex"});
    EXPECT_FALSE(fs::exists(folder.file("evil")));
    // Only the names that the reader takes back otherwise are losses.
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err,
              "inner/ex/0010-__.tdf:2: warning: the route's name holds characters that the "
              "reader takes back as others\n");
    EXPECT_TRUE(convertBack("inner/ex").size() > 0);
}

TEST(ExtractFileNames, KeepOnlyWhatEveryFileSystemTakes) {
    // Reserved device names are recognised without regard to case and by the part before the dot,
    // so "nul.tdf" gets an underscore but "CONSOLE" does not. The limit is 64 bytes, and a
    // two-byte character that would cross it is dropped whole: 63 letters and one such character
    // leave the 63 letters.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"..", ""},
        {"...a...", "a"},
        {"NUL", "NUL_"},
        {"nul.tdf", "nul.tdf_"},
        {"com1", "com1_"},
        {"COM0", "COM0"},
        {"lpt9 .x", "lpt9 .x_"},
        {"CONSOLE", "CONSOLE"},
        {"a\tb", "a_b"},
        {cp932("表"), cp932("表")},  // its second byte is a backslash
        {std::string(63, 'a') + cp932("線"), std::string(63, 'a')},
        {"\x81", "_"},
        {"a\x81", "a_"},
        // Single bytes that are no character of the code page's table: U+0080 is a control.
        {"a\x80\xA0\xFD\xFE\xFF\xA1", "a_____\xA1"},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(safeNamePart(name), safe) << name;
    FaithfulText memo;
    EXPECT_EQ(routeFileName(7, 10, "x", memo), "0007-x.tdf");
    // The width of the number follows the count of routes, so that names still sort in order: four
    // digits at least, and five for 12000 routes.
    EXPECT_EQ(routeFileName(7, 12000, "..", memo), "00007.tdf");
}

TEST(ExtractFiles, AFolderThatCannotBeWrittenGetsNothing) {
    TempFolder folder;
    sampleDatabase(folder);
    // The command may run as another user below, who has to be able to enter the folder and read
    // the database. Otherwise it would fail before it came to the locked folder.
    ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.file("StavoraDB.PDB").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(folder.file("locked").c_str(), 0555), 0);
    // Root writes into any folder: the command then runs as nobody.
    const std::string as = geteuid() == 0 ? "--reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command =
        as.empty() ? std::string(STAVORA_CLI) : "setpriv " + as + "'" + STAVORA_CLI + "'";
    // popen gives only standard output, so the error text is joined to it, and the exit status is
    // printed as a last line to be checked with the rest.
    const std::string line = "cd '" + folder.path + "' && " + command +
                             " extract --out locked StavoraDB.PDB 2>&1; echo \"status $?\"";
    FILE* pipe = popen(line.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    EXPECT_NE(out.find("stavora: locked/0001-"), std::string::npos) << out;
    EXPECT_NE(out.find(": cannot be written: Permission denied\nstatus 1\n"), std::string::npos)
        << out;
    // No temporary file may be left either.
    EXPECT_TRUE(entries(folder.file("locked")).empty());
}

TEST(ExtractFiles, FilesOfTheSameNameAreReplacedAndLinksNeverWrittenThrough) {
    TempFolder folder;
    const std::string database = sampleDatabase(folder);
    const std::string victim = folder.write("victim", "keep me");
    const std::string ex = folder.file("ex") + "/";
    fs::create_directories(ex);
    folder.write("ex/0001-みなと臨海線.tdf", "an older route file");
    folder.write("ex/notes.txt", "mine");
    ASSERT_EQ(symlink(victim.c_str(), (ex + "0001-みなと臨海線-route.bmp").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (ex + "0001-みなと臨海線-001-station.bmp").c_str()), 0);
    // Where the temporary files go, links are waiting as well.
    for (int i = 0; i < 4; ++i) {
        // The command finds these names taken. It must neither write through the links nor remove
        // them, which the victim's text and the count of four below check.
        const std::string name = ex + ".stavora-extract-" + std::to_string(i) + ".tmp";
        ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    }
    Outcome extract = run("extract --out ex StavoraDB.PDB", folder.path);
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_EQ(readFile(ex + "notes.txt"), "mine");
    // The link itself has been replaced by a regular file, and the file it pointed to is
    // untouched.
    EXPECT_FALSE(fs::is_symlink(ex + "0001-みなと臨海線-route.bmp"));
    EXPECT_FALSE(fs::is_symlink(ex + "0001-みなと臨海線-001-station.bmp"));
    EXPECT_EQ(readFile(ex + "0001-みなと臨海線-route.bmp"),
              readFile(folder.file("ex/../ex/0001-みなと臨海線-route.bmp")));
    const std::set<std::string> left = entries(ex);
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.find(".tmp") != n.npos; }),
              4)
        << "only the links that were there";
    TempFolder back;
    fs::create_directories(back.file("out"));
    run("convert --out '" + back.file("out") + "' ex/*.tdf", folder.path);
    EXPECT_EQ(readFile(back.file("out/StavoraDB.PDB")), database);
}

TEST(ExtractFiles, ANameHeldByAReadOnlyFileStopsBeforeAnythingChanges) {
    TempFolder folder;
    sampleDatabase(folder);
    fs::create_directories(folder.file("ex"));
    const std::string held = folder.write("ex/0001-みなと臨海線-004-station.bmp", "read-only");
    // On POSIX systems a rename may replace a read-only file, since it needs write permission on
    // the folder only. The refusal expected here therefore has to come from the command's own
    // check.
    ASSERT_EQ(chmod(held.c_str(), 0444), 0);
    const std::string older = folder.write("ex/0001-みなと臨海線-route.bmp", "older");
    Outcome extract = run("extract --out ex StavoraDB.PDB", folder.path);
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err,
              "stavora: ex/0001-みなと臨海線-004-station.bmp: cannot be replaced (a folder or a "
              "read-only "
              "file holds the name)\n");
    EXPECT_EQ(readFile(held), "read-only");
    EXPECT_EQ(readFile(older), "older") << "written before the held name, never renamed";
    // Neither a route file nor a temporary file has been added, although the held name belongs to
    // the last station's picture.
    EXPECT_EQ(entries(folder.file("ex")),
              (std::set<std::string>{"0001-みなと臨海線-004-station.bmp",
                                     "0001-みなと臨海線-route.bmp"}));
}

TEST(ExtractFiles, AFailedWriteOrReplaceLeavesTheFolderAsItWas) {
    TempFolder folder;
    const std::string database = sampleDatabase(folder);
    // Called directly and not through run, so that the fault switches set in this test act on it.
    const auto extract = [&](const std::string& into) {
        ExtractResult result;
        return extractDatabase(reinterpret_cast<const uint8_t*>(database.data()), database.size(),
                               "StavoraDB.PDB", folder.file(into), result);
    };
    ASSERT_EQ(extract("whole"), ExtractOutcome::written);
    const std::set<std::string> files = entries(folder.file("whole"));
    // A complete run tells how many writes there are to fail, one for each file. The loop below
    // takes its bound from this set.
    ASSERT_EQ(files.size(), 9u);
    // Every write in turn: the route file, then each picture.
    for (unsigned long nth = 1; nth <= files.size(); ++nth) {
        SCOPED_TRACE(nth);
        fs::remove_all(folder.file("ex"));
        fs::create_directories(folder.file("ex"));
        // A file already there means that undoing must do more than empty the folder: the new
        // files go, and the older picture stays with its old bytes.
        folder.write("ex/0001-みなと臨海線-route.bmp", "older");
        failWriteAt(nth);
        EXPECT_EQ(extract("ex"), ExtractOutcome::notWritten);
        // Disarms the switch, so that it cannot act on the file operations that follow.
        failWriteAt(0);
        EXPECT_EQ(entries(folder.file("ex")), std::set<std::string>{"0001-みなと臨海線-route.bmp"});
        EXPECT_TRUE(readFile(folder.file("ex/0001-みなと臨海線-route.bmp")) == "older");
    }
    // The one rename, of the route map over the older one: the new files go again.
    failNextReplace(true);
    EXPECT_EQ(extract("ex"), ExtractOutcome::notWritten);
    failNextReplace(false);
    EXPECT_EQ(entries(folder.file("ex")), std::set<std::string>{"0001-みなと臨海線-route.bmp"});
    EXPECT_TRUE(readFile(folder.file("ex/0001-みなと臨海線-route.bmp")) == "older");
    // With the faults off the same folder is written completely, so the failures before it left
    // nothing that stands in the way.
    EXPECT_EQ(extract("ex"), ExtractOutcome::written);
    EXPECT_EQ(entries(folder.file("ex")), files);
}

// Into a folder not yet there: a failed write, or a failed rename of the folder made whole,
// leaves nothing at all, neither the folder nor the one being made beside it.
TEST(ExtractFiles, AFailureIntoANewFolderLeavesNothing) {
    TempFolder folder;
    const std::string database = sampleDatabase(folder);
    const auto extract = [&](const std::string& into, ExtractResult& result) {
        return extractDatabase(reinterpret_cast<const uint8_t*>(database.data()), database.size(),
                               "StavoraDB.PDB", folder.file(into), result);
    };
    fs::create_directories(folder.file("into"));
    ExtractResult result;
    // Nine writes, one for each file of the sample, and the rename as the tenth step.
    for (unsigned long nth = 1; nth <= 10; ++nth) {
        SCOPED_TRACE(nth);
        // The tenth is a fileReplace: the rename of the folder.
        if (nth < 10) failWriteAt(nth);
        if (nth == 10) failReplaceAt(1);
        EXPECT_EQ(extract("into/ex", result), ExtractOutcome::notWritten);
        failWriteAt(0);
        failReplaceAt(0);
        // The parent folder must be quite empty, so a working folder left beside the target would
        // be noticed too.
        EXPECT_EQ(entries(folder.file("into")), std::set<std::string>{});
        // Named by where the file or the folder was to go.
        EXPECT_EQ(result.errorPath.rfind(folder.file("into/ex"), 0), 0u) << result.errorPath;
    }
    EXPECT_EQ(extract("into/ex", result), ExtractOutcome::written);
    EXPECT_EQ(entries(folder.file("into")), std::set<std::string>{"ex"});
    EXPECT_EQ(entries(folder.file("into/ex")).size(), 9u);
}

// The sample's database in `folder`, by its name there.
std::string sampleCopy(const TempFolder& folder) {
    sampleDatabase(folder);
    return "StavoraDB.PDB";
}

TEST(ExtractFiles, RejectsBadArguments) {
    TempFolder folder;
    // In turn: no database, --out without a value, an empty folder name, two databases, an unknown
    // option, and --out given twice. Wrong usage gives status 2, while a command that was
    // understood but failed gives 1.
    for (const char* arguments :
         {"extract", "extract --out", "extract --out '' x.pdb", "extract a.pdb b.pdb",
          "extract --bad x.pdb", "extract --out a --out b x.pdb"}) {
        SCOPED_TRACE(arguments);
        Outcome r = run(arguments, folder.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("stavora extract [--out DIR] FILE.PDB"), std::string::npos);
    }
    folder.write("plain-file", "x");
    // A regular file stands where a parent folder would have to be, so the output folder cannot be
    // made.
    Outcome file = run("extract --out plain-file/ex " + sampleCopy(folder), folder.path);
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "stavora: plain-file/ex: the folder cannot be made: Not a directory\n");
    Outcome absent = run("extract absent.pdb", folder.path);
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, "stavora: absent.pdb: cannot be opened: No such file or directory\n");
    EXPECT_NE(run("--help", folder.path).out.find("extract [--out DIR] FILE.PDB"),
              std::string::npos);
}

// Databases laid out byte by byte, as the converter lays them out: for what no store can hold.
std::string be16(uint32_t value) {
    return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}
std::string textField(const std::string& text) {
    // The length is a single byte, so the text may have at most 255 bytes.
    return static_cast<char>(text.size()) + text;
}
std::string numbersField(const std::vector<uint32_t>& numbers) {
    // A 16-bit count and then the numbers. An empty list is two zero bytes, not nothing, so a
    // field is present even when it lists no record.
    std::string out = be16(static_cast<uint32_t>(numbers.size()));
    for (uint32_t n : numbers) out += be16(n);
    return out;
}
std::string noPicture() {
    // Size, width and height, each zero in two bytes, with no rows after them.
    return std::string(6, '\0');
}
// The header, the record list (the converter's attributes and unique numbers), the gap and the
// records.
std::string databaseOf(const std::vector<std::string>& records) {
    std::string db(pdbNameBytes, '\0');
    // Copies the name without its terminator; the rest of the field keeps the zeros it was filled
    // with.
    db.replace(0, sizeof pdbDatabaseName - 1, pdbDatabaseName);
    db += be16(pdbAttributes) + be16(pdbVersion);
    for (int i = 0; i < 2; ++i) db += be16(pdbFixedDate >> 16) + be16(pdbFixedDate & 0xFFFF);
    db += std::string(16, '\0') + pdbType + pdbCreator + std::string(8, '\0');
    db += be16(static_cast<uint32_t>(records.size()));
    // The first record comes after the whole list, so its offset depends on the number of records:
    // with two, 78 + 2 * 8 + 2 = 96. A directory of one route takes 4 bytes, which puts record 1
    // at 100.
    uint32_t offset =
        pdbHeaderBytes + pdbEntryBytes * static_cast<uint32_t>(records.size()) + pdbGapBytes;
    for (size_t i = 0; i < records.size(); ++i) {
        db += be16(offset >> 16) + be16(offset & 0xFFFF);
        db += static_cast<char>(pdbRecordAttributes) + std::string(1, '\0') +
              be16(static_cast<uint32_t>(i));
        offset += static_cast<uint32_t>(records[i].size());
    }
    db += std::string(pdbGapBytes, '\0');
    for (const std::string& record : records) db += record;
    return db;
}
// One route "r" of `count` stations "s1", "s2", … with nothing in them.
std::string routeOfEmptyStations(size_t count) {
    std::vector<uint32_t> stations;
    // Record 1, the route, is left empty here because its list of stations is known only after the
    // loop, but its place must be taken so that the stations begin at record 2.
    std::vector<std::string> records = {numbersField({1}), ""};
    for (size_t s = 0; s < count; ++s) {
        stations.push_back(static_cast<uint32_t>(s + 2));
        records.push_back(textField("s" + std::to_string(s + 1)) + numbersField({}) +
                          numbersField({}) + noPicture());
    }
    records[1] = textField("r") + numbersField(stations) + noPicture();
    return databaseOf(records);
}

// A count holds 255: a route of 255 stations comes back whole, one of 256 loses the last.
TEST(ExtractFiles, CountsUpToTheLargestARouteFileHolds) {
    TempFolder folder;
    for (size_t count : {255, 256}) {
        SCOPED_TRACE(count);
        const std::string database = routeOfEmptyStations(count);
        folder.write("many.pdb", database);
        fs::remove_all(folder.file("ex"));
        Outcome extract = run("extract --out ex many.pdb", folder.path);
        if (count == 255) {
            EXPECT_EQ(extract.status, 0) << extract.err;
            EXPECT_EQ(extract.err, "");
            fs::create_directories(folder.file("back"));
            ASSERT_EQ(run("convert --out back ex/0001-r.tdf", folder.path).status, 0);
            // This also shows that databaseOf lays out bytes exactly as the converter does, which
            // the other tests built on it rely on.
            EXPECT_TRUE(readFile(folder.file("back/StavoraDB.PDB")) == database);
            EXPECT_EQ(palmPdbSummary(folder.file("back/StavoraDB.PDB")),
                      palmPdbSummary(folder.file("many.pdb")));
        } else {
            EXPECT_EQ(extract.status, 1);
            EXPECT_EQ(extract.err,
                      "ex/0001-r.tdf:4: warning: the route's count of stations is 256, more than "
                      "the 255 a count holds: the last 1 are left out\n");
        }
    }
}

// The converter makes no picture of more than 65,535 bytes, nor one whose bytes are not the rows
// its width and height take: 113 bytes that ask for a 512 MiB BMP are refused, by extract and
// dump alike, before anything is made or written.
TEST(ExtractFiles, APictureOtherThanItsWidthAndHeightTakeIsRefused) {
    TempFolder folder;
    // The size given is the number of bytes that really follow, so the record is complete and only
    // the width and height disagree with it.
    const auto routeWithMap = [](uint32_t size, uint32_t width, uint32_t height) {
        return databaseOf({numbersField({1}), textField("fake") + numbersField({}) + be16(size) +
                                                  be16(width) + be16(height) +
                                                  std::string(size, '\xFF')});
    };
    const struct {
        std::string database;
        const char* error;
    } cases[] = {
        {routeWithMap(0, 65535, 65535),
         "record 1: the route's picture of 65535x65535 holds 0 bytes where it takes 536862720"},
        {routeWithMap(2, 16, 2),
         "record 1: the route's picture of 16x2 holds 2 bytes where it "
         "takes 4"},
        {routeWithMap(6, 16, 2),
         "record 1: the route's picture of 16x2 holds 6 bytes where it "
         "takes 4"},
        {routeWithMap(2, 0, 1),
         "record 1: the route's picture of 0x1 holds 2 bytes where it "
         "takes 0"},
    };
    EXPECT_EQ(cases[0].database.size(), 113u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        folder.write("big.pdb", c.database);
        for (const char* command : {"extract --out ex big.pdb", "dump --pictures ex big.pdb"}) {
            Outcome r = run(command, folder.path);
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_EQ(r.err, std::string("stavora: big.pdb: ") + c.error + "\n") << command;
            EXPECT_FALSE(fs::exists(folder.file("ex"))) << command;
        }
    }
}

// A timetable cut off inside a note: after its note mark, after its length byte, inside its
// bytes. The database ends with the timetable, so a read past its record is a read past the
// file's bytes (a fault under the address sanitizer).
TEST(ExtractFiles, ATimetableCutInsideANoteIsRefused) {
    // One hour, hour 5 with one departure, at minute 10. Each ending then breaks off later: after
    // the mark that says a note follows, after its length of 3, and after two of those three
    // bytes.
    const std::string head = textField("t") + "\x01\x05\x01" + std::string(1, '\x0A');
    for (const std::string& hours :
         {std::string("\x01", 1), std::string("\x01\x03", 2), std::string("\x01\x03xy", 4)}) {
        SCOPED_TRACE(hours.size());
        const std::string db = databaseOf(
            {numbersField({1}), textField("r") + numbersField({2}) + noPicture(),
             textField("s") + numbersField({3}) + numbersField({}) + noPicture(), head + hours});
        // A std::string keeps a zero after its last byte, which a read one too far would find
        // without any fault. The vector holds only the database's own bytes.
        const std::vector<uint8_t> exact(db.begin(), db.end());
        DatabaseTree tree;
        std::string error;
        EXPECT_FALSE(readDatabaseTree(exact.data(), exact.size(), tree, error));
        EXPECT_EQ(error, "record 3: timetable runs past the end of the record");
    }
}

// A station's name holding ESC and a line break is shown escaped by dump, never obeyed or
// broken across lines.
TEST_F(Extract, DumpShowsNamesAsTextNeverAsControls) {
    Route* r = routeOf("r\x1B[2J", {"a\x1B[31mb\nc"}, 1, 1);
    rename(r->stations[0].guides[0].text, "x\ry\x9B");
    setHours(r->stations[0].timetables[0], {{5, {{1, "n\x07"}}}});
    add(r);
    exportStore();
    Outcome dump = run("dump StavoraDB.PDB", folder.path);
    EXPECT_EQ(dump.status, 0) << dump.err;
    // Control bytes are expected as a backslash, x and two hex digits, in names, notes and texts
    // alike.
    for (const char* expected :
         {"route 1 \"r\\x1B[2J\", map", "  station 2 \"a\\x1B[31mb\\x0Ac\", map",
          "      05: 01(n\\x07)\n", "      text \"x\\x0Dy"}) {
        EXPECT_NE(dump.out.find(expected), std::string::npos) << expected << "\n" << dump.out;
    }
    EXPECT_EQ(dump.out.find('\x1B'), std::string::npos);
    // Seven line breaks are those of the dump itself. The one in the station's name, if printed
    // raw, would make eight.
    EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 7) << dump.out;
}

}  // namespace
