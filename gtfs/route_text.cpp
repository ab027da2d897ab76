/*
 * Builds a route file as one string: the route's section first, then each station's section
 * followed directly by those of its timetables. A section gives a count and then that many names,
 * and each name is the heading of a section further on. Names and notes arrive already in code
 * page 932 and are joined as bytes. The picture names written here come from the same functions
 * that name the pictures themselves, so the two agree.
 */
#include "gtfs/route_text.h"

#include <cstdio>

#include "cp932/characters.h"
#include "gtfs/messages.h"
#include "import/route_keys.h"
#include "log/language.h"
#include "platform/text.h"
#include "profile/profile.h"

namespace {

constexpr size_t hourLineLimit = profileBufferSize - 1;  // the most of a value the import reads

// `format` must hold one int conversion, which the cast serves; a result past 63 characters is
// cut.
std::string numbered(const char* format, size_t number) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<int>(number));
    return text;
}

void key(std::string& out, const std::string& name, const std::string& value) {
    out += name + "=" + value + "\r\n";
}

// An hour line as a person writes it ("05 25(快速) 45"), or, `compact`, as short as it reads
// the same: minutes without a leading zero, no blank after a note.
std::string hourLine(const std::vector<LineDeparture>& hour, const std::vector<std::string>& notes,
                     bool compact) {
    std::string line;
    bool afterNote = false;
    for (const LineDeparture& d : hour) {
        // Compact, a blank follows only a bare minute: 05, 25 with the note 快速, and 45 give "5
        // 25(快速)45", the bracket parting the last two.
        if (!line.empty() && !(compact && afterNote)) line += ' ';
        if (!compact || d.minute >= 10) line += static_cast<char>('0' + d.minute / 10);
        line += static_cast<char>('0' + d.minute % 10);
        // Note 0 means no note, so notes[0] is never looked up here.
        afterNote = d.note != 0;
        if (afterNote) line += "(" + notes[d.note] + ")";
    }
    return line;
}

}  // namespace

std::string routeMapName(size_t position) {
    return numbered("%04d-route.bmp", position);
}

std::string stationMapName(size_t position, size_t station) {
    return numbered("%04d-", position) + numbered("%03d-station.bmp", station);
}

std::string routeFileText(const LineRoute& route, size_t position, const std::string& file,
                          std::vector<FeedProblem>& warnings) {
    std::string out = std::string("[") + keyRouteSection + "]\r\n";
    key(out, keyRouteName, route.name);
    key(out, keyRouteMap, routeMapName(position));
    key(out, keyStationCount, std::to_string(route.stations.size()));
    for (size_t s = 0; s < route.stations.size(); ++s) {
        key(out, numbered(keyStationNameFormat, s + 1), route.stations[s].name);
    }
    for (size_t s = 0; s < route.stations.size(); ++s) {
        const LineStation& station = route.stations[s];
        // The heading must equal the name listed above byte for byte; formRoute has already made
        // the names unique within the file.
        out += "\r\n[" + station.name + "]\r\n";
        key(out, keyStationMap, stationMapName(position, s + 1));
        key(out, keyTimetableCount, std::to_string(station.timetables.size()));
        for (size_t t = 0; t < station.timetables.size(); ++t) {
            key(out, numbered(keyTimetableNameFormat, t + 1), station.timetables[t].name);
        }
        for (const LineTimetable& timetable : station.timetables) {
            out += "\r\n[" + timetable.name + "]\r\n";
            for (int h = 1; h <= 24; ++h) {
                // A copy, because notes may be cleared below while the route stays as it was
                // formed.
                std::vector<LineDeparture> hour = timetable.hours[h];
                if (hour.empty()) continue;
                std::string line = hourLine(hour, route.notes, false);
                if (line.size() > hourLineLimit) line = hourLine(hour, route.notes, true);
                size_t dropped = 0;
                // Notes go from the hour's last departure backwards, one at a time, until the line
                // fits; the departures themselves stay. Sixty bare two-digit minutes with their
                // blanks take 60 * 2 + 59 = 179 bytes, so an hour of at most 60 departures fits
                // once its notes are gone.
                for (size_t d = hour.size(); line.size() > hourLineLimit && d-- > 0;) {
                    if (hour[d].note == 0) continue;
                    hour[d].note = 0;
                    ++dropped;
                    line = hourLine(hour, route.notes, true);
                }
                if (dropped > 0) {
                    warnings.push_back(
                        {file, 0, 0,
                         fill(tr("hour {1} of the timetable \"{2}\" is longer than the 258 bytes "
                                 "the import reads: its last {3} notes are dropped"),
                              {numbered("%02d", h),
                               utf8Text<std::string>(timetable.name.data(), timetable.name.size()),
                               std::to_string(dropped)})});
                }
                key(out, numbered(keyHourFormat, h), line);
            }
        }
    }
    return out;
}
