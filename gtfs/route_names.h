// The names a route file gives a feed's route, stations, timetables and notes: in code page 932,
// unique where the import needs them so, and after where a timetable's departures mostly go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gtfs/feed.h"
#include "gtfs/route_forming.h"
#include "gtfs/routes.h"
#include "gtfs/trip_patterns.h"

// `utf8` as a name of the route file: control characters (a quoted field's line breaks) as
// blanks, blanks trimmed at both ends, brought to code page 932 (text/cp932_text.h); a character
// without a form becomes "?", and the text is cut to 255 bytes. Each loss is told, naming
// `what`.
std::string cp932Name(const std::string& utf8, const std::string& what, const std::string& file,
                      std::vector<FeedProblem>& warnings);

// The name of a section, unique in its route file as the import compares them (ignoring the
// case of ASCII letters): `name`, or `name` with " 2", " 3", ... when it is taken.
std::string uniqueName(const std::string& name, std::vector<std::string>& taken);

// A stop's name as the feed gives it, its stop_id when it has none.
std::string stationName(const FeedStop& stop);

// Where a trip goes, as its departures' timetables and notes name it: its headsign, else its
// last stop's name.
std::string endName(const Feed& feed, const Trip& trip);

// The route's name: route_short_name and route_long_name, or its route_id when it has neither.
std::string routeName(const FeedRoute& route);

// The note of a departure as an hour line can hold it: "(" and ")" as their full-width forms,
// since ")" would end the note.
std::string noteText(const std::string& cp932);

// Each trip's end among the route's ends.
void findEnds(RouteForming& f);

// Where most of `departures` go; of ends as frequent, the one the longer trips run to, then the
// first by name, so that neither the order of the feed nor the times decide.
uint32_t usualEnd(RouteForming& f, const std::vector<StopDeparture>& departures);

// The note `utf8` of the route's notes, added to them when new.
uint32_t noteNamed(RouteForming& f, LineRoute& route, const std::string& shownName,
                   const std::string& utf8);

// How often a run by headway departs, as its note says it: "約10分毎", in whole minutes (the
// nearest) from a minute on, in seconds below.
std::string headwayText(int32_t seconds);
