// The writing of a route file's text, the one way every command that writes route files
// (`stavora extract`, `stavora gtfs`) writes them: its sections, key lines, values, hour lines and
// notes, each as the import reads it back; and the names of the pictures beside it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "profile/profile.h"

// One section as it is written: its header's name and its key lines, counted so that a line can
// be named by its place in the file.
struct WrittenSection {
    std::string name;  // code page 932, as the header gives it
    std::string body;  // its key lines, each ending in CR LF
    size_t lines = 0;
};

// Appends "key=value" and CR LF to `section`, the value as given; returns the line's number in
// the section, its header being line 0.
size_t addKeyLine(WrittenSection& section, const char* key, const char* value, size_t length);
size_t addKeyLine(WrittenSection& section, const std::string& key, const std::string& value);

// A text (holding no line break or zero byte) as written after "=", so that the import reads it
// back as itself: in quotes when the reader would otherwise trim its blanks or take its own
// quotes away (it removes one pair of quotes around a value).
std::string valueText(const std::string& text);

// The key that `format` (import/route_keys.h: 駅%04d and the like) names for `number`.
std::string numberedKey(const char* format, size_t number);

// The key of hour `hour` (1 to 24): "01" ... "24".
const char* hourKey(size_t hour);

// One departure of an hour line: its minute as stored, and its note (code page 932, holding no
// ")", line break or zero byte), null for none.
struct HourDeparture {
    unsigned minute;
    const char* note;
    size_t noteLength;
};

// Writes a minute at `out`: at least two digits as a person writes it, or, `compact`, as few as
// it takes. Returns the end of what it wrote (three bytes at most).
char* putMinute(char* out, unsigned minute, bool compact);

// The most of a value the import reads, in bytes: an hour line longer than this is cut.
constexpr size_t valueReadLimit = profileBufferSize - 1;

// The hour line of `departures` into `line`: as a person writes it ("05 25(快速) 45"); when that
// is longer than the import reads, as short as it reads the same: minutes without leading zeros
// and no blank after a note ("5(快速)25"), and only when that is still too long, the last note
// left open to the line's end, which `stavora check` warns of. When even that is too long, the
// notes of the last departures that have one are left out, each set to null, until it fits or no
// note is left. Returns how many notes were left out.
size_t writeHourLine(std::vector<HourDeparture>& departures, std::string& line);

// The route file's text (code page 932, CR LF): each section's header and lines, a blank line
// between sections. `firstLines`, when not null, gets the line (from 1) of each section's header.
std::string writtenText(const std::vector<WrittenSection>& sections,
                        std::vector<size_t>* firstLines);

// The pictures beside the route file whose name without ".tdf" is `stem` (code page 932):
// "STEM-route.bmp", "STEM-SSS-station.bmp" and "STEM-SSS-GGG-guide.bmp" by the positions of the
// station and the guide (from 1). Each picture's name starts with its route file's, so no two
// route files of a folder name one picture, and no later run that writes other route files
// there leaves a route file naming a picture of another route.
std::string routePictureName(const std::string& stem);
std::string stationPictureName(const std::string& stem, size_t station);
std::string guidePictureName(const std::string& stem, size_t station, size_t guide);
