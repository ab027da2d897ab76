/*
 * Builds a route file's text and its pictures' names as strings in memory. A caller gathers key
 * lines in a WrittenSection through addKeyLine, which puts a value in unchanged, so a text goes
 * through valueText first and an hour's departures through writeHourLine. writtenText then joins
 * the finished sections and derives header line numbers from the counts addKeyLine kept. No
 * function holds state between calls.
 */
#include "routefile/writer.h"

#include <cstdio>
#include <cstring>

#include "cp932/characters.h"
#include "store/route.h"

size_t addKeyLine(WrittenSection& section, const char* key, const char* value, size_t length) {
    section.body.append(key).append("=").append(value, length).append("\r\n");
    // The count must grow with each line put in the body: writtenText adds it up instead of
    // counting line breaks.
    return ++section.lines;
}

size_t addKeyLine(WrittenSection& section, const std::string& key, const std::string& value) {
    return addKeyLine(section, key.c_str(), value.data(), value.size());
}

std::string valueText(const std::string& text) {
    if (text.empty()) return text;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    const unsigned char last = static_cast<unsigned char>(text.back());
    // A lone quote character is no pair, hence the size test. No trail byte of code page 932 is as
    // low as either quote character, so testing the last byte alone is enough.
    const bool quoted = text.size() >= 2 && (first == '"' || first == '\'') && last == first;
    if (isProfileBlank(first) || isProfileBlank(last) || quoted) return "\"" + text + "\"";
    return text;
}

namespace {

std::string numbered(const char* format, size_t number) {
    char text[64];
    // The format must take exactly one int: %03d gives 007 for 7 and 1000 for 1000. A result past
    // 63 bytes is cut.
    std::snprintf(text, sizeof text, format, static_cast<int>(number));
    return text;
}

// Indexed by the hour itself, so slot 0 is filler.
const char* const hourKeys[] = {"",   "01", "02", "03", "04", "05", "06", "07", "08",
                                "09", "10", "11", "12", "13", "14", "15", "16", "17",
                                "18", "19", "20", "21", "22", "23", "24"};
static_assert(sizeof hourKeys / sizeof hourKeys[0] == hoursPerTimetable + 1, "every hour's key");

// How an hour line is written, from the longest to the shortest: as a person writes it; with
// minutes without leading zeros and no blank after a note; and that with its last note left open
// to the line's end.
enum class HourForm { asWritten, compact, lastNoteOpen };

void formHourLine(const std::vector<HourDeparture>& departures, HourForm form, std::string& line) {
    const bool compact = form != HourForm::asWritten;
    size_t longest = 0;
    // An upper bound: a blank and up to three digits make 4, a note's brackets 2 more. The line is
    // cut to the bytes used at the end.
    for (const HourDeparture& d : departures) longest += 4 + (d.note ? d.noteLength + 2 : 0);
    line.resize(longest);
    char* const start = &line[0];
    char* out = start;
    bool afterNote = false;
    for (size_t i = 0; i < departures.size(); ++i) {
        const HourDeparture& d = departures[i];
        if (i > 0 && !(compact && afterNote)) *out++ = ' ';
        out = putMinute(out, d.minute, compact);
        afterNote = d.note != nullptr;
        if (!afterNote) continue;
        *out++ = '(';
        std::memcpy(out, d.note, d.noteLength);
        out += d.noteLength;
        // The line's end closes its last note as well, unless the note ends in a blank, which
        // the reader would trim with the line's end.
        const bool open = form == HourForm::lastNoteOpen && i + 1 == departures.size() &&
                          d.noteLength > 0 &&
                          !isProfileBlank(static_cast<unsigned char>(d.note[d.noteLength - 1]));
        // A note that is present but empty keeps its bracket too, giving ().
        if (!open) *out++ = ')';
    }
    line.resize(static_cast<size_t>(out - start));
}

}  // namespace

std::string numberedKey(const char* format, size_t number) {
    return numbered(format, number);
}

const char* hourKey(size_t hour) {
    return hour <= hoursPerTimetable ? hourKeys[hour] : "";
}

char* putMinute(char* out, unsigned minute, bool compact) {
    if (minute >= 100) *out++ = static_cast<char>('0' + minute / 100);
    // Minute 105 gives 105 in both forms; 5 gives 05, or 5 when compact.
    if (minute >= 10 || !compact) *out++ = static_cast<char>('0' + minute / 10 % 10);
    *out++ = static_cast<char>('0' + minute % 10);
    return out;
}

size_t writeHourLine(std::vector<HourDeparture>& departures, std::string& line) {
    formHourLine(departures, HourForm::asWritten, line);
    // After a note is dropped, the line still holds the form that was too long, so the loop goes
    // round and tries both shorter forms again. The search for the next note resumes at d, since
    // no later departure has one left.
    for (size_t dropped = 0, d = departures.size(); line.size() > valueReadLimit; ++dropped) {
        formHourLine(departures, HourForm::compact, line);
        if (line.size() <= valueReadLimit) return dropped;
        formHourLine(departures, HourForm::lastNoteOpen, line);
        if (line.size() <= valueReadLimit) return dropped;
        while (d > 0 && departures[d - 1].note == nullptr) --d;
        if (d == 0) return dropped;  // no note left: the line stays longer than the import reads
        departures[--d].note = nullptr;
    }
    // Reached only when the first form fitted.
    return 0;
}

std::string writtenText(const std::vector<WrittenSection>& sections,
                        std::vector<size_t>* firstLines) {
    size_t total = 0;
    for (const WrittenSection& section : sections)
        total += section.name.size() + section.body.size() + 6;
    std::string text;
    text.reserve(total);
    if (firstLines) firstLines->assign(sections.size(), 0);
    size_t line = 1;
    for (size_t s = 0; s < sections.size(); ++s) {
        const WrittenSection& section = sections[s];
        if (s > 0) {
            text += "\r\n";
            ++line;
        }
        if (firstLines) (*firstLines)[s] = line;
        text.append("[").append(section.name).append("]\r\n").append(section.body);
        line += 1 + section.lines;
    }
    return text;
}

std::string routePictureName(const std::string& stem) {
    return stem + "-route.bmp";
}

std::string stationPictureName(const std::string& stem, size_t station) {
    // The stem stays outside the format, so a % in it is plain text.
    return stem + numbered("-%03d-station.bmp", station);
}

std::string guidePictureName(const std::string& stem, size_t station, size_t guide) {
    return stem + numbered("-%03d-", station) + numbered("%03d-guide.bmp", guide);
}
