/*
 * Looks through an imported route for missing stations, timetables and texts, and words a warning
 * for each finding. hollowRouteWarnings walks the route's counted arrays and only reads them,
 * while the helpers treat a null string and one of length 0 alike. The checks are independent, so
 * one route can give several warnings.
 */
#include "cli/hollow_route.h"

#include <cstdio>

#include "log/language.h"
#include "platform/text.h"
#include "store/route.h"

namespace {

bool isEmpty(const CountedString* text) {
    return text == nullptr || countedLength(text) == 0;
}

std::string utf8(const CountedString* text) {
    return isEmpty(text) ? std::string()
                         : utf8Text<std::string>(countedText(text), countedLength(text));
}

// Ends at the first text with something in it: a nameless station with one named guide is not
// empty.
bool stationTextsEmpty(const Station& station) {
    if (!isEmpty(station.name)) return false;
    for (size_t t = 0; t < station.timetableCount; ++t) {
        if (!isEmpty(station.timetables[t].name)) return false;
    }
    for (size_t g = 0; g < station.guideCount; ++g) {
        if (!isEmpty(station.guides[g].name) || !isEmpty(station.guides[g].text)) return false;
    }
    return true;
}

// A nameless route without stations counts as empty, since the loop then finds nothing against it.
bool routeTextsEmpty(const Route& route) {
    if (!isEmpty(route.name)) return false;
    for (size_t s = 0; s < route.stationCount; ++s) {
        if (!stationTextsEmpty(route.stations[s])) return false;
    }
    return true;
}

// A station by its name, or by its number (1 for 駅0001) when the name is empty.
std::string stationNoTimetable(const Station& station, size_t number) {
    if (isEmpty(station.name)) {
        char key[32];
        // Pads to at least four digits: 7 gives 駅0007, 12345 gives 駅12345.
        std::snprintf(key, sizeof key, "駅%04zu", number);
        return fillMessage(tr("station {1} has no name and no timetable: {2} is missing or empty"),
                           {std::to_string(number), key});
    }
    return fillMessage(tr("the station \"{1}\" has no timetable: 時刻表数 is missing or 0"),
                       {utf8(station.name)});
}

}  // namespace

std::vector<std::string> hollowRouteWarnings(const Route& route) {
    std::vector<std::string> warnings;
    if (route.stationCount == 0) {
        warnings.push_back(
            isEmpty(route.name)
                ? std::string(
                      tr("the route with an empty name has no station: 駅数 is missing or 0"))
                : fillMessage(tr("the route \"{1}\" has no station: 駅数 is missing or 0"),
                              {utf8(route.name)}));
    }
    for (size_t s = 0; s < route.stationCount; ++s) {
        if (route.stations[s].timetableCount == 0) {
            // `s` counts from 0, the numbers in the route file from 1.
            warnings.push_back(stationNoTimetable(route.stations[s], s + 1));
        }
    }
    // A route with neither name nor station gets this warning on top of the first one.
    if (routeTextsEmpty(route)) {
        warnings.push_back(
            tr("nothing but empty texts were read from it: the route, its stations, timetables "
               "and guides have no name and no text"));
    }
    return warnings;
}
