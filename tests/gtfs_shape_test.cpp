// `stavora gtfs`: the line's shape and the names of its timetables. Small feeds, one per rule,
// with the stations' order, the timetables' names and the notes they must give; the drawn map of
// a line without shapes; and an independent model of where a timetable's departures go, held
// against the product on feeds of random trips, loops and branches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "import/bmp.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/cli_run.h"
#include "tests/gtfs_feeds.h"
#include "tests/support.h"

namespace {

// Stations on a grid, 0.1 degree apart: a trunk 港町 汐見 三宮 元町 running east along 34.6,
// and 春日 西町 north of 汐見 and 三宮.
const char gridStops[] =
    "stop_id,stop_name,stop_lat,stop_lon\n"
    "MIN,港町,34.6,135.0\nSHI,汐見,34.6,135.1\nSAN,三宮,34.6,135.2\nMOT,元町,34.6,135.3\n"
    "KAS,春日,34.7,135.1\nNIS,西町,34.7,135.2\n";

// A feed of `trips`, each "ID SERVICE DIRECTION HEADSIGN : STOP HH:MM STOP HH:MM ..." (a
// direction of -1 and a headsign of "-" for none given), on the stations of `stops`. Services:
// WK Monday to Friday, SA Saturday.
Tables tripsFeed(const std::vector<std::string>& trips, const std::string& stops = gridStops) {
    std::string tripRows = "route_id,service_id,trip_id,trip_headsign,direction_id\n";
    std::string times = stopTimesHeader;
    for (const std::string& t : trips) {
        std::istringstream in(t);
        std::string id, service, headsign, colon, stop, time;
        int direction;
        in >> id >> service >> direction >> headsign >> colon;
        tripRows += "R1," + service + "," + id + "," + (headsign == "-" ? "" : headsign) + "," +
                    (direction < 0 ? "" : std::to_string(direction)) + "\n";
        for (int sequence = 1; in >> stop >> time; ++sequence) {
            times += id + "," + time + ":00," + time + ":00," + stop + "," +
                     std::to_string(sequence) + "\n";
        }
    }
    return with(baseFeed(), "stops.txt", stops, "trips.txt", tripRows, "stop_times.txt", times,
                "calendar.txt",
                "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,"
                "end_date\nWK,1,1,1,1,1,0,0,20260101,20261231\n"
                "SA,0,0,0,0,0,1,0,20260101,20261231\n");
}

// The value of `key` in a section's lines.
std::string valueOf(const std::string& body, const std::string& key) {
    const size_t at = ("\r\n" + body).find("\r\n" + key + "=");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 1;
    return body.substr(start, body.find("\r\n", start) - start);
}

struct ShapeCase {
    const char* rule;
    Tables tables;
    std::vector<std::pair<std::string, std::string>> sections;  // name, the lines it must hold
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.rule;
}

// A section's lines of a route file, keys and values, as one string with CR LF between.
std::string lines(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : "\r\n") + k;
    return out;
}

// A count key and the numbered keys after it: "駅数=2", "駅0001=...", "駅0002=...".
std::string counted(const std::string& countKey, const char* numberedKey,
                    const std::vector<std::string>& values) {
    std::vector<std::string> keys = {countKey + "=" + std::to_string(values.size())};
    for (size_t i = 0; i < values.size(); ++i) {
        char key[40];
        std::snprintf(key, sizeof key, numberedKey, i + 1);
        keys.push_back(key + values[i]);
    }
    return lines(keys);
}

std::string route(const std::vector<std::string>& stations) {
    return counted("駅数", "駅%04zu=", stations);
}

std::string timetables(const std::vector<std::string>& names) {
    return counted("時刻表数", "時刻表%04zu=", names);
}

class GtfsShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GtfsShape, TheRouteFileHoldsTheLineAsItsTrainsRunIt) {
    TempFolder folder;
    const ShapeCase& c = GetParam();
    const Converted got = convert(folder, c.tables);
    ASSERT_EQ(got.outcome, FeedOutcome::written) << got.warnings << got.result.error.text;
    ASSERT_EQ(got.files.size(), 1u);
    for (const auto& s : c.sections) {
        std::string body = withoutPicture(section(got.files[0], s.first));
        if (s.first == "路線") body = body.substr(body.find("駅数="));
        EXPECT_EQ(body, s.second) << "[" << s.first << "]\n" << got.files[0];
    }
    expectCheckedAndConvertedQuietly(folder);
}

const ShapeCase shapeCases[] = {
    {"a timetable is named after where most of its departures go, the others noted, "
     "for each group of days on its own",
     tripsFeed({"T1 WK 0 - : MIN 08:00 SHI 08:05 SAN 08:10",
                "T2 WK 0 - : MIN 08:20 SHI 08:25 SAN 08:30",
                "T3 WK 0 - : MIN 08:40 SHI 08:45 SAN 08:50", "T4 WK 0 - : MIN 09:00 SHI 09:05",
                "T5 SA 0 - : MIN 08:00 SHI 08:05 SAN 08:10", "T6 SA 0 - : MIN 08:20 SHI 08:25",
                "T7 SA 0 - : MIN 08:40 SHI 08:45"}),
     {{"港町", timetables({"港町平日三宮方面", "港町土曜汐見方面"})},
      {"港町平日三宮方面", "08=00 20 40\r\n09=00(汐見)"},
      {"港町土曜汐見方面", "08=00(三宮) 20 40"}}},
    {"the headsign is where a trip goes, though its last stop is another",
     tripsFeed({"T1 WK 0 新神戸 : MIN 08:00 SHI 08:05 SAN 08:10",
                "T2 WK 0 新神戸 : MIN 08:20 SHI 08:25 SAN 08:30",
                "T3 WK 0 - : MIN 08:40 SHI 08:45 SAN 08:50",
                "T4 WK 0 三宮 : MIN 09:00 SHI 09:05 SAN 09:10",
                "T5 WK 0 新神戸 : MIN 09:20 SHI 09:25 SAN 09:30"}),
     {{"港町", timetables({"港町平日新神戸方面"})},
      {"港町平日新神戸方面", "08=00 20 40(三宮)\r\n09=00(三宮) 20"}}},
    {"as many departures to two places: the one the longer trips run to, whatever comes first",
     tripsFeed({"T1 WK 0 - : MIN 08:00 SHI 08:05", "T2 WK 0 - : MIN 08:20 SHI 08:25",
                "T3 WK 0 - : MIN 08:40 SHI 08:45 SAN 08:50",
                "T4 WK 0 - : MIN 09:00 SHI 09:05 SAN 09:10"}),
     {{"港町平日三宮方面", "08=00(汐見) 20(汐見) 40\r\n09=00"}}},
    {"as many departures to two places as far: the first by name, whatever comes first",
     tripsFeed({"T1 WK 0 - : SHI 08:00 KAS 08:05 NIS 08:10",
                "T2 WK 0 - : SHI 08:20 SAN 08:25 MOT 08:30"}),
     {{"汐見", timetables({"汐見平日元町方面"})}, {"汐見平日元町方面", "08=00(西町) 20"}}},
    {"direction_id decides the direction, 0 first, though its trips run against the stations",
     tripsFeed({"T1 WK 1 - : MIN 08:00 SHI 08:05 SAN 08:10",
                "T2 WK 0 - : SAN 09:00 SHI 09:05 MIN 09:10"}),
     {{"路線", route({"港町", "汐見", "三宮"})},
      {"汐見", timetables({"汐見平日港町方面", "汐見平日三宮方面"})}}},
    {"a loop: its stations once, the origin keeping its departures; run both ways, 下り and 上り",
     tripsFeed({"T1 WK 0 - : MIN 08:00 SHI 08:05 SAN 08:10 MOT 08:15 MIN 08:20",
                "T2 WK 1 - : MIN 09:00 MOT 09:05 SAN 09:10 SHI 09:15 MIN 09:20"}),
     {{"路線", route({"港町", "汐見", "三宮", "元町"})},
      {"港町", timetables({"港町平日下り", "港町平日上り"})},
      {"港町平日下り", "08=00"},
      {"汐見", timetables({"汐見平日下り", "汐見平日上り"})},
      {"汐見平日上り", "09=15"}}},
    {"a loop run one way, without direction_id: its stations once",
     tripsFeed({"T1 WK -1 - : MIN 08:00 SHI 08:05 SAN 08:10 MOT 08:15 MIN 08:20",
                "T2 WK -1 - : MIN 09:00 SHI 09:05 SAN 09:10 MOT 09:15 MIN 09:20"}),
     {{"路線", route({"港町", "汐見", "三宮", "元町"})},
      {"港町", timetables({"港町平日港町方面"})},
      {"港町平日港町方面", "08=00\r\n09=00"}}},
    {"a branch: its stations after the trunk it leaves, from where it leaves",
     tripsFeed({"T1 WK 0 - : MIN 08:00 SHI 08:05 SAN 08:10 MOT 08:15",
                "T2 WK 0 - : MIN 08:30 SHI 08:35 SAN 08:40 MOT 08:45",
                "T3 WK 0 - : MIN 09:00 SHI 09:05 KAS 09:10 NIS 09:15",
                "T4 WK 1 - : NIS 10:00 KAS 10:05 SHI 10:10 MIN 10:15"}),
     {{"路線", route({"港町", "汐見", "三宮", "元町", "春日", "西町"})},
      {"港町平日元町方面", "08=00 30\r\n09=00(西町)"},
      {"春日", timetables({"春日平日西町方面", "春日平日港町方面"})}}},
    {"a branch joining the trunk: after the trunk, from where it joins",
     tripsFeed({"T1 WK 0 - : MIN 08:00 SHI 08:05 SAN 08:10 MOT 08:15",
                "T2 WK 0 - : NIS 09:00 KAS 09:05 SAN 09:10 MOT 09:15"}),
     {{"路線", route({"港町", "汐見", "三宮", "元町", "春日", "西町"})}}},
    {"a stop between two next to each other goes between them",
     tripsFeed({"T1 WK 0 - : MIN 08:00 SAN 08:10 MOT 08:15",
                "T2 WK 0 - : MIN 09:00 SHI 09:05 SAN 09:10"}),
     {{"路線", route({"港町", "汐見", "三宮", "元町"})}}},
    {"a stop visited twice in one trip is one station with both departures",
     tripsFeed({"T1 WK 0 - : MIN 08:00 SHI 08:05 SAN 08:10 SHI 08:15 KAS 08:20"}),
     {{"路線", route({"港町", "汐見", "三宮", "春日"})},
      {"汐見", timetables({"汐見平日春日方面"})},
      {"汐見平日春日方面", "08=05 15"}}},
    {"trips of one route that share no stop: both lines, one after the other",
     tripsFeed({"T1 WK 0 - : MIN 08:00 SHI 08:05", "T2 WK 0 - : KAS 09:00 NIS 09:05"}),
     {{"路線", route({"港町", "汐見", "春日", "西町"})},
      {"春日", timetables({"春日平日西町方面"})}}},
    {"a station where nothing departs gets its arrivals, by days",
     tripsFeed({"T1 WK 0 - : MIN 08:00 SHI 08:05 SAN 08:10",
                "T2 WK 0 - : MIN 09:00 SHI 09:05 SAN 09:12",
                "T3 SA 0 - : MIN 10:00 SHI 10:05 SAN 10:10"}),
     {{"三宮", timetables({"三宮平日到着", "三宮土曜到着"})},
      {"三宮平日到着", "08=10\r\n09=12"},
      {"三宮土曜到着", "10=10"}}},
    {"a boarding area's platform's station is the station",
     with(tripsFeed({"T1 WK 0 - : MIN1B 08:00 SHI 08:05 SAN 08:10"}), "stops.txt",
          "stop_id,stop_name,parent_station\nMIN,港町,\nMIN1,港町 1番線,MIN\n"
          "MIN1B,港町 1番線 北口,MIN1\nSHI,汐見,\nSAN,三宮,\n"),
     {{"路線", route({"港町", "汐見", "三宮"})}}},
};

INSTANTIATE_TEST_SUITE_P(Rules, GtfsShape, ::testing::ValuesIn(shapeCases), caseName<ShapeCase>);

// ---- The drawn map -----------------------------------------------------------------------

// Whether a pixel within `reach` of (x, y) of a 160 x 160 one-bit BMP is black.
bool blackNear(const std::string& bmp, int x, int y, int reach) {
    MonoImage* image = nullptr;
    EXPECT_EQ(decodeMonoBmp(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &image),
              PictureResult::ok);
    if (!image) return false;
    bool found = false;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const int px = x + dx, py = y + dy;
            const uint8_t byte = monoPixels(image)[py * monoRowBytes(image->width) + px / 8];
            found = found || ((byte >> (7 - px % 8)) & 1);
        }
    }
    zeroFree(image);
    return found;
}

// Without shapes.txt the map draws the segments trains run: the trunk and the branch, never a
// line from the branch's end to the trunk, nor between two lines that share no stop.
TEST(GtfsMap, DrawsOnlyTheSegmentsTrainsRun) {
    // On the grid the box is 0.3 degree east by 0.1 north: 143 pixels wide, 58 high from y 50.
    // 港町 x 8, 汐見 56, 三宮 103, 元町 151; the trunk at y 108, 春日 and 西町 at y 50.
    const struct {
        const char* rule;
        std::vector<std::string> trips;
        std::vector<std::tuple<int, int, bool>> pixels;  // x, y, black
    } cases[] = {
        {"a branch",
         {"T1 WK 0 - : MIN 08:00 SHI 08:05 SAN 08:10 MOT 08:15",
          "T2 WK 0 - : MIN 09:00 SHI 09:05 KAS 09:10 NIS 09:15"},
         {{32, 108, true}, {127, 108, true}, {56, 79, true}, {80, 50, true}, {103, 79, false}}},
        {"two lines sharing no stop",
         {"T1 WK 0 - : MIN 08:00 SHI 08:05 SAN 08:10 MOT 08:15", "T2 WK 0 - : KAS 09:00 NIS 09:05"},
         {{32, 108, true}, {80, 50, true}, {127, 79, false}, {56, 79, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TempFolder folder;
        const Converted got = convert(folder, tripsFeed(c.trips));
        ASSERT_EQ(got.files.size(), 1u);
        const std::string picture = valueOf(section(got.files[0], "路線"), "路線図");
        const std::string bmp = readFile(folder.file("out/" + picture));
        for (const auto& p : c.pixels) {
            EXPECT_EQ(blackNear(bmp, std::get<0>(p), std::get<1>(p), 1), std::get<2>(p))
                << std::get<0>(p) << "," << std::get<1>(p);
        }
    }
}

// ---- An independent model of where departures go ---------------------------------------

// A route file's sections by name, each a map of its keys.
std::map<std::string, std::map<std::string, std::string>> sectionsOf(const std::string& text) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::map<std::string, std::string>* current = nullptr;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            current = &sections[line.substr(1, line.size() - 2)];
        } else if (current && line.find('=') != std::string::npos) {
            (*current)[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return sections;
}

using Shown = std::set<std::tuple<int, int, std::string>>;  // hour key, minute, note

// The departures of a timetable's section as its hour lines give them.
Shown shownDepartures(const std::map<std::string, std::string>& hours) {
    Shown shown;
    for (const auto& h : hours) {
        const std::string& line = h.second;
        for (size_t i = 0; i < line.size();) {
            if (line[i] < '0' || line[i] > '9') {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
            std::string note;
            if (j < line.size() && line[j] == '(') {
                const size_t close = line.find(')', j);
                note = line.substr(j + 1,
                                   close == std::string::npos ? std::string::npos : close - j - 1);
                j = close == std::string::npos ? line.size() : close + 1;
            }
            shown.emplace(std::stoi(h.first), std::stoi(line.substr(i, j - i)), note);
            i = j;
        }
    }
    return shown;
}

struct ModelTrip {
    std::vector<int> stops;  // into the stations
    std::vector<int> minutes;
    int direction;
    std::string headsign;
};

// Feeds of random trips on one route: a trunk, a branch leaving it, a loop, a short turn, a
// trip visiting a station twice, each run either way at random times, some with a headsign
// naming another place than their last stop. The model says, for each station, which timetables
// it has, named after where most of their departures go (by headsign, else the last stop; of as
// many, where the longer trips go, then the first by name), and which departures carry a note;
// a station where nothing departs holds its arrivals. The route files must say the same.
TEST(GtfsModel, TimetablesAreNamedAfterWhereMostOfTheirDeparturesGo) {
    const std::vector<std::string> names = {"港町", "汐見", "三宮", "元町",
                                            "春日", "西町", "東町", "北浜"};
    const std::vector<std::string> elsewhere = {"新神戸", "谷上", "車庫前"};
    const std::vector<std::vector<int>> patterns = {
        {0, 1, 2, 3, 4, 5}, {0, 1, 2, 6, 7}, {0, 1, 2, 3, 0}, {1, 2, 3}, {0, 1, 2, 1, 6}};
    std::mt19937 random(20260104);
    for (int feedNumber = 0; feedNumber < 40; ++feedNumber) {
        SCOPED_TRACE("feed " + std::to_string(feedNumber));
        std::vector<ModelTrip> trips;
        const int count = 1 + static_cast<int>(random() % 12);
        const int patternCount = 1 + static_cast<int>(random() % patterns.size());
        for (int t = 0; t < count; ++t) {
            ModelTrip trip;
            trip.stops = patterns[random() % patternCount];
            trip.direction = static_cast<int>(random() % 2);
            if (trip.direction == 1) std::reverse(trip.stops.begin(), trip.stops.end());
            int minute = 5 * 60 + static_cast<int>(random() % (17 * 60));
            for (size_t s = 0; s < trip.stops.size(); ++s) {
                trip.minutes.push_back(minute);
                minute += 2 + static_cast<int>(random() % 3);
            }
            if (random() % 4 == 0) trip.headsign = elsewhere[random() % elsewhere.size()];
            trips.push_back(trip);
        }
        // The feed.
        std::string stops = "stop_id,stop_name,stop_lat,stop_lon\n";
        for (size_t s = 0; s < names.size(); ++s) {
            stops += "S" + std::to_string(s) + "," + names[s] + ",34." +
                     std::to_string(100 + random() % 800) + ",135." +
                     std::to_string(100 + random() % 800) + "\n";
        }
        std::string tripRows = "route_id,service_id,trip_id,trip_headsign,direction_id\n";
        std::string times = stopTimesHeader;
        for (size_t t = 0; t < trips.size(); ++t) {
            const std::string id = "T" + std::to_string(t);
            tripRows += "R1,WK," + id + "," + trips[t].headsign + "," +
                        std::to_string(trips[t].direction) + "\n";
            for (size_t s = 0; s < trips[t].stops.size(); ++s) {
                char time[32];
                std::snprintf(time, sizeof time, "%02d:%02d:00", trips[t].minutes[s] / 60,
                              trips[t].minutes[s] % 60);
                times += id + "," + time + "," + time + ",S" + std::to_string(trips[t].stops[s]) +
                         "," + std::to_string(s + 1) + "\n";
            }
        }
        TempFolder folder;
        const Converted got = convert(folder, with(baseFeed(), "stops.txt", stops, "trips.txt",
                                                   tripRows, "stop_times.txt", times));
        ASSERT_EQ(got.outcome, FeedOutcome::written) << got.warnings;
        ASSERT_EQ(got.files.size(), 1u);

        // The model.
        std::map<std::string, size_t> reach;
        std::map<std::pair<int, int>, std::vector<std::pair<int, std::string>>> groups;
        std::map<int, std::set<int>> arrivals;
        std::set<int> used;
        for (const ModelTrip& trip : trips) {
            const std::string sign =
                trip.headsign.empty() ? names[trip.stops.back()] : trip.headsign;
            reach[sign] = std::max(reach[sign], trip.stops.size());
            for (size_t s = 0; s < trip.stops.size(); ++s) {
                used.insert(trip.stops[s]);
                if (s + 1 < trip.stops.size()) {
                    groups[{trip.stops[s], trip.direction}].push_back({trip.minutes[s], sign});
                } else {
                    arrivals[trip.stops[s]].insert(trip.minutes[s]);
                }
                if (s > 0) arrivals[trip.stops[s]].insert(trip.minutes[s]);
            }
        }
        std::map<std::pair<int, int>, std::string> usual;
        for (const auto& g : groups) {
            std::map<std::string, int> counts;
            for (const auto& d : g.second) ++counts[d.second];
            std::tuple<int, size_t, std::string> best{0, 0, ""};
            for (const auto& c : counts) {
                // Most departures, then the most stops, then the first name.
                if (std::make_tuple(c.second, reach[c.first]) >
                        std::make_tuple(std::get<0>(best), std::get<1>(best)) ||
                    (c.second == std::get<0>(best) && reach[c.first] == std::get<1>(best) &&
                     c.first < std::get<2>(best))) {
                    best = std::make_tuple(c.second, reach[c.first], c.first);
                }
            }
            usual[g.first] = std::get<2>(best);
        }

        const auto sections = sectionsOf(got.files[0]);
        const auto& route = sections.at("路線");
        EXPECT_EQ(route.at("駅数"), std::to_string(used.size())) << got.files[0];
        for (int station : used) {
            SCOPED_TRACE(names[station]);
            ASSERT_TRUE(sections.count(names[station])) << got.files[0];
            const auto& own = sections.at(names[station]);
            std::map<std::string, Shown> expected;
            for (int direction = 0; direction < 2; ++direction) {
                const auto g = groups.find({station, direction});
                if (g == groups.end()) continue;
                const auto other = usual.find({station, 1 - direction});
                const bool shared = other != usual.end() && other->second == usual[g->first];
                const std::string name =
                    names[station] + "平日" +
                    (shared ? (direction == 0 ? "下り" : "上り") : usual[g->first] + "方面");
                Shown& shown = expected[name];
                for (const auto& d : g->second) {
                    shown.emplace(d.first / 60, d.first % 60,
                                  d.second == usual[g->first] ? "" : d.second);
                }
            }
            if (expected.empty()) {
                Shown& shown = expected[names[station] + "平日到着"];
                for (int minute : arrivals[station]) shown.emplace(minute / 60, minute % 60, "");
            }
            std::map<std::string, Shown> written;
            const int timetables = std::stoi(own.at("時刻表数"));
            for (int t = 1; t <= timetables; ++t) {
                char key[40];
                std::snprintf(key, sizeof key, "時刻表%04d", t);
                const std::string name = own.at(key);
                written[name] = shownDepartures(sections.at(name));
            }
            EXPECT_EQ(written, expected) << got.files[0];
        }
    }
}

}  // namespace
