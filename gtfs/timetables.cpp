#include "gtfs/timetables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "gtfs/frequency_runs.h"
#include "gtfs/route_names.h"
#include "gtfs/service_days.h"
#include "log/language.h"
#include "store/route.h"

namespace {

// A departure as one number, so that sorting the numbers puts the departures in the order of an
// hour line: its hour key (00 and 24 in 24, past 24 wrapped), minute and second, then its note.
uint64_t placeOf(int32_t time, uint32_t note) {
    const int hour = time / 3600 % 24;
    const uint64_t key = hour == 0 ? 24 : static_cast<uint64_t>(hour);
    return key << 44 | static_cast<uint64_t>(time / 60 % 60) << 38 |
           static_cast<uint64_t>(time % 60) << 32 | note;
}

// Sorts departures made by placeOf as std::sort would: a timetable may hold thousands, but in no
// more than 24 x 60 minutes, so counted into their minutes first, then each minute sorted.
void sortPlaced(std::vector<uint64_t>& placed, std::vector<uint64_t>& scratch) {
    constexpr size_t minuteShift = 38, minutes = size_t{25} << 6;  // hour key and minute
    if (placed.size() < 256) {
        std::sort(placed.begin(), placed.end());
        return;
    }
    std::vector<uint32_t> end(minutes + 1, 0);  // where each minute's departures end
    for (const uint64_t p : placed) ++end[(p >> minuteShift) + 1];
    for (size_t m = 1; m <= minutes; ++m) end[m] += end[m - 1];
    scratch.resize(placed.size());
    for (const uint64_t p : placed) scratch[end[p >> minuteShift]++] = p;
    for (size_t m = 0, begin = 0; m < minutes; begin = end[m++]) {
        if (end[m] - begin > 1) std::sort(scratch.begin() + begin, scratch.begin() + end[m]);
    }
    placed.swap(scratch);
}

// The hours of a timetable from its departures: each in the hour key of its time, in time order,
// a departure twice at one minute with one note once, at most 60 an hour; a note where the
// departure goes elsewhere than `usual`, the end the timetable is named after.
void formHours(RouteForming& f, Gathered& g, uint32_t usual, const std::string& shownName,
               LineRoute& route, LineTimetable& out) {
    std::vector<uint64_t>& placed = f.placed;
    placed.clear();
    placed.reserve(g.departures.size());
    auto headway = g.headways.begin();
    for (size_t at = 0; at < g.departures.size(); ++at) {
        const StopDeparture& d = g.departures[at];
        uint32_t note = 0;
        if (d.end != usual) {
            End& end = f.ends[d.end];
            if (end.note == noNote) end.note = noteNamed(f, route, shownName, end.name);
            note = end.note;
        }
        if (headway != g.headways.end() && headway->first == at) {
            // Where a run by headway starts, its times are as often as its headway, not exact.
            std::string text = headwayText((headway++)->second);
            if (d.end != usual) text = f.ends[d.end].name + "・" + text;
            note = noteNamed(f, route, shownName, text);
        }
        placed.push_back(placeOf(d.time, note));
    }
    std::vector<StopDeparture>().swap(g.departures);
    std::vector<std::pair<size_t, int32_t>>().swap(g.headways);
    sortPlaced(placed, f.sorting);
    for (const uint64_t p : placed) {
        std::vector<LineDeparture>& hour = out.hours[p >> 44];
        const auto minute = static_cast<uint8_t>(p >> 38 & 63);
        const auto note = static_cast<uint32_t>(p);
        // Departures of one minute stand together at the hour's end.
        bool repeated = false;
        for (size_t d = hour.size(); d-- > 0 && hour[d].minute == minute;) {
            repeated = repeated || hour[d].note == note;
        }
        if (!repeated) hour.push_back({minute, note});
    }
    for (int key = 1; key <= 24; ++key) {
        std::vector<LineDeparture>& hour = out.hours[key];
        if (hour.size() <= departuresPerHour) continue;
        char keyText[8];
        std::snprintf(keyText, sizeof keyText, "%02d", key);
        warn(f, fillMessage(tr("the timetable \"{1}\" has {2} departures in hour {3}, and a route "
                               "file holds 60: the {4} after the 60th are dropped"),
                            {shownName, std::to_string(hour.size()), keyText,
                             std::to_string(hour.size() - departuresPerHour)}));
        hour.resize(departuresPerHour);
    }
}

}  // namespace

void formTimetables(RouteForming& f, const std::string& shownStation, Gathered* groups,
                    uint32_t count, LineRoute& route, LineStation& station) {
    std::vector<uint32_t> usual(count, UINT32_MAX);
    for (uint32_t g = 0; g < count; ++g) {
        if (!groups[g].departures.empty()) usual[g] = usualEnd(f, groups[g].departures);
    }
    size_t formed = 0;
    for (uint32_t g = 0; g < count; ++g) {
        Gathered& gathered = groups[g];
        if (gathered.departures.empty() || ++formed > timetablesPerStation) continue;
        bool shared = false;
        for (uint32_t other = 0; other < count; ++other) {
            shared = shared || (other != g && usual[other] == usual[g] &&
                                groups[other].days == gathered.days);
        }
        const std::string direction =
            shared ? (gathered.direction == 0 ? "下り" : "上り") : f.ends[usual[g]].name + "方面";
        const std::string shown = shownStation + daysName(gathered.days) + direction;
        LineTimetable timetable;
        timetable.name = uniqueName(
            cp932Name(shown, tr("the timetable's name"), f.file, f.warnings), f.sections);
        formHours(f, gathered, usual[g], shown, route, timetable);
        station.timetables.push_back(std::move(timetable));
    }
    if (formed > timetablesPerStation) {
        warn(f, fillMessage(tr("the station \"{1}\" has {2} timetables, and a station holds 255: "
                               "the {3} after the 255th are dropped"),
                            {shownStation, std::to_string(formed),
                             std::to_string(formed - timetablesPerStation)}));
    }
}

void formArrivals(RouteForming& f, const std::string& shownStation, uint32_t stationStop,
                  LineRoute& route, LineStation& station) {
    std::map<int, Gathered> byDays;  // by daysRank: the direction is no part of the name
    for (const Trip& trip : f.trips) {
        const FeedTrip& feedTrip = f.feed.trips[trip.index];
        const uint16_t days = f.feed.services[feedTrip.service].days;
        const int32_t first = trip.stops.front().time;
        for (size_t s = 1; s < trip.stops.size(); ++s) {
            const TripStop& stop = trip.stops[s];
            if (stop.station != stationStop || stop.time < 0) continue;
            Gathered& g = byDays.emplace(daysRank(days), Gathered{days, 0, {}, {}}).first->second;
            if (!feedTrip.byFrequency || first < 0) {
                g.departures.push_back({stop.time, 0});
                continue;
            }
            forEachRunDeparture(feedTrip.frequencies, stop.time - first,
                                [&](int32_t time, int32_t) {
                                    g.departures.push_back({time, 0});
                                });
        }
    }
    for (auto& days : byDays) {
        if (station.timetables.size() == timetablesPerStation) break;
        Gathered& g = days.second;
        const std::string shown = shownStation + daysName(g.days) + "到着";
        LineTimetable timetable;
        timetable.name = uniqueName(
            cp932Name(shown, tr("the timetable's name"), f.file, f.warnings), f.sections);
        formHours(f, g, 0, shown, route, timetable);
        station.timetables.push_back(std::move(timetable));
    }
}

std::vector<Gathered> gatherDepartures(const RouteForming& f, size_t stations,
                                       const std::vector<int>& position,
                                       const std::vector<int>& directions, uint32_t& groups) {
    const Feed& feed = f.feed;
    const std::vector<Trip>& trips = f.trips;
    // The timetables a station may have: a group of days and a direction each, in the order they
    // come at the station; each trip's among them.
    std::map<std::tuple<int, int>, uint32_t> groupOf;
    for (size_t t = 0; t < trips.size(); ++t) {
        groupOf.emplace(
            std::make_tuple(daysRank(feed.services[feed.trips[trips[t].index].service].days),
                            directions[t]),
            0);
    }
    groups = 0;
    for (auto& group : groupOf) group.second = groups++;
    std::vector<uint32_t> groupOfTrip;
    std::vector<uint16_t> groupDays(groups);
    for (size_t t = 0; t < trips.size(); ++t) {
        const uint16_t days = feed.services[feed.trips[trips[t].index].service].days;
        groupOfTrip.push_back(groupOf[std::make_tuple(daysRank(days), directions[t])]);
        groupDays[groupOfTrip.back()] = days;
    }
    std::vector<Gathered> gathered(stations * groups);
    for (size_t t = 0; t < trips.size(); ++t) {
        const Trip& trip = trips[t];
        const FeedTrip& feedTrip = feed.trips[trip.index];
        const uint32_t group = groupOfTrip[t];
        const uint32_t end = f.tripEnds[t];
        // A trip of frequencies.txt runs as its runs say, its stop times only spacing its stops.
        const int32_t first = trip.stops.front().time;
        const bool byFrequency = feedTrip.byFrequency && first >= 0;
        for (size_t s = 0; s + 1 < trip.stops.size(); ++s) {
            const TripStop& stop = trip.stops[s];
            if (!stop.pickup || stop.time < 0) continue;
            const int at = position[stop.station];
            if (at < 0) continue;
            Gathered& g = gathered[static_cast<size_t>(at) * groups + group];
            g.days = groupDays[group];
            g.direction = directions[t];
            if (!byFrequency) {
                g.departures.push_back({stop.time, end});
                continue;
            }
            forEachRunDeparture(feedTrip.frequencies, stop.time - first,
                                [&](int32_t time, int32_t headway) {
                                    if (headway != 0) {
                                        g.headways.emplace_back(g.departures.size(), headway);
                                    }
                                    g.departures.push_back({time, end});
                                });
        }
    }
    return gathered;
}
