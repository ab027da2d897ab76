// Shared helpers of the test suites: temporary folders with real files, code page 932 literals,
// one-bit BMPs, and a recorder of rows and notices with the store emptied around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/bmp_writer.h"
#include "tests/seams/recorder.h"

// UTF-8 text (as written in the tests) to code page 932 bytes, and back.
std::string cp932(const std::string& utf8);
std::string utf8(const std::string& cp932Text);

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const;
    // Writes `bytes` to `name` (creating folders on the way) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
};

// The sample bundle (examples/sample) copied into `folder`; returns the route file's path there.
std::string copySample(const TempFolder& folder);

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Names in `folder` of the program's temporary files (".stavora-PID-RANDOM.tmp"): what a run
// that ended, whichever way, must not leave behind.
std::vector<std::string> temporaryFiles(const std::string& folder);

// A one-bit BMP file: `rows` top row first, each a string of '#' (black) and '.' (white), written
// bottom-up with the palette [black, white] and the 40-byte header, as most tools do; or with
// the rows top-down (negative height) and the palette [white, black], the same picture.
std::string monoBmp(const std::vector<std::string>& rows, BmpRows order = BmpRows::bottomUp,
                    BmpPalette palette = BmpPalette::blackFirst);

// The rows and notices the core reported during a test, the store emptied before and after.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // "row: name | operation | result" or "notice: text (warning)", texts in UTF-8.
    std::vector<std::string> reported() const;
    ReportRecorder recorder;
};

struct CountedString;
struct MonoImage;
struct Route;
struct Timetable;

// A timetable as text: "hour: minute minute(note) ..." per used hour, each hour on its own line;
// notes in the stored bytes (code page 932).
std::string timetableText(const Timetable& timetable);

// Store records built directly, from the same zero-filled blocks the importer uses.
CountedString* makeText(const std::string& bytes);
MonoImage* makePicture(uint16_t width, uint16_t height, uint8_t fill);
// A route named `name` with an empty map and `stations` stations, each with the given numbers
// of timetables (named "t", no hours) and guides (named "g", empty picture and text).
Route* makeRoute(const std::string& name, const std::vector<std::pair<int, int>>& stations);

// The bytes of record `index` of a database file's contents, from its offset in the record list
// to the next record's offset or the end of the file; empty when there is no such record.
std::string databaseRecord(const std::string& file, size_t index);

// What Palm::PDB, an independent reader of the database format, reads from a database file:
// "name type creator records" on the first line, then "id:size " for every record.
std::string palmPdbSummary(const std::string& database);
