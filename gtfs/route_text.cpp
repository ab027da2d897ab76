/*
 * Lays a formed route out as a list of sections and hands them to the route file writer at the
 * end. The route's own section comes first, then each station's, followed directly by those of its
 * timetables. Names and notes arrive already converted and made unique, so the work here is keys,
 * counts and hour lines.
 */
#include "gtfs/route_text.h"

#include "import/route_keys.h"
#include "log/language.h"
#include "platform/text.h"
#include "routefile/writer.h"

namespace {

void addText(WrittenSection& section, const std::string& key, const std::string& text) {
    addKeyLine(section, key, valueText(text));
}

// Writes one key per hour that has departures; an empty hour gets no line at all. `departures` and
// `line` are reused from hour to hour.
void addHours(WrittenSection& section, const LineTimetable& timetable,
              const std::vector<std::string>& notes, const std::string& file,
              std::vector<FeedProblem>& warnings) {
    std::vector<HourDeparture> departures;
    std::string line;
    for (size_t h = 1; h <= hoursPerTimetable; ++h) {
        const std::vector<LineDeparture>& hour = timetable.hours[h];
        if (hour.empty()) continue;
        departures.clear();
        for (const LineDeparture& d : hour) {
            // Note 0 means none and is passed as a null pointer. Otherwise the departure points
            // into `notes` without copying, so `notes` must stay unchanged until the line is
            // written.
            const std::string* note = d.note == 0 ? nullptr : &notes[d.note];
            departures.push_back(
                {d.minute, note ? note->data() : nullptr, note ? note->size() : 0});
        }
        // A result other than zero is the number of notes left out; the line is still added below.
        // The timetable's name goes back to UTF-8 for the message.
        if (const size_t dropped = writeHourLine(departures, line)) {
            warnings.push_back(
                {file, 0, 0,
                 fillMessage(tr("hour {1} of the timetable \"{2}\" is longer than the 258 bytes "
                                "the import reads: its last {3} notes are dropped"),
                             {hourKey(h),
                              utf8Text<std::string>(timetable.name.data(), timetable.name.size()),
                              std::to_string(dropped)})});
        }
        addKeyLine(section, hourKey(h), line);
    }
}

}  // namespace

std::string routeFileText(const LineRoute& route, const std::string& stem, const std::string& file,
                          std::vector<FeedProblem>& warnings) {
    std::vector<WrittenSection> sections(1);
    sections[0].name = keyRouteSection;
    addText(sections[0], keyRouteName, route.name);
    addKeyLine(sections[0], keyRouteMap, routePictureName(stem));
    addKeyLine(sections[0], keyStationCount, std::to_string(route.stations.size()));
    for (size_t s = 0; s < route.stations.size(); ++s) {
        addText(sections[0], numberedKey(keyStationNameFormat, s + 1), route.stations[s].name);
    }
    for (size_t s = 0; s < route.stations.size(); ++s) {
        const LineStation& station = route.stations[s];
        sections.emplace_back();
        {
            // This reference lives in its own block because the emplace_back for the timetables
            // below may move the sections and leave it dangling.
            WrittenSection& own = sections.back();
            own.name = station.name;
            addKeyLine(own, keyStationMap, stationPictureName(stem, s + 1));
            addKeyLine(own, keyTimetableCount, std::to_string(station.timetables.size()));
            for (size_t t = 0; t < station.timetables.size(); ++t) {
                addText(own, numberedKey(keyTimetableNameFormat, t + 1),
                        station.timetables[t].name);
            }
        }
        for (const LineTimetable& timetable : station.timetables) {
            sections.emplace_back();
            sections.back().name = timetable.name;
            addHours(sections.back(), timetable, route.notes, file, warnings);
        }
    }
    return writtenText(sections, nullptr);
}
