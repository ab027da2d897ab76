// What the feed dialog is shown before a run (the routes a run writes, their stations and trips,
// the editions) and the run it starts: the choice made there, its progress and its cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "gtfs/feed_plan.h"
#include "gtfs/service_days.h"
#include "tests/gtfs_feeds.h"

namespace {

// Four routes: みなと線 (three stations, two trips), one without trips, one whose only trip
// stays at one station, and 山手線 (two stations, one trip of two and one of one station).
Tables fourRoutes() {
    return with(baseFeed(), "routes.txt",
                "route_id,route_short_name,route_long_name,route_type\n"
                "R1,,みなと線,2\nR2,,空線,2\nR3,,一駅線,2\nR4,,山手線,2\n",
                "trips.txt",
                "route_id,service_id,trip_id,trip_headsign,direction_id\n"
                "R1,WK,T1,,0\nR1,WK,T2,,1\nR3,WK,T3,,0\nR4,WK,T4,,0\nR4,WK,T5,,0\n",
                "stop_times.txt",
                std::string(stopTimesHeader) +
                    "T1,08:05:00,08:05:00,MIN,1\nT1,08:10:00,08:10:00,SHI,2\n"
                    "T1,08:15:00,08:15:00,SAN,3\n"
                    "T2,09:00:00,09:00:00,SAN,1\nT2,09:05:00,09:05:00,SHI,2\n"
                    "T2,09:10:00,09:10:00,MIN,3\n"
                    "T3,10:00:00,10:00:00,MIN,1\nT3,10:05:00,10:05:00,MIN,2\n"
                    "T4,11:00:00,11:00:00,SHI,1\nT4,11:05:00,11:05:00,SAN,2\n"
                    "T5,12:00:00,12:00:00,SAN,1\n");
}

// Every file of `folder` by name, with its bytes.
std::map<std::string, std::string> filesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return files;
}

std::string keyOf(const std::string& text, const std::string& key) {
    const size_t at = text.find("\r\n" + key + "=");
    if (at == std::string::npos) return "(no " + key + ")";
    const size_t start = at + key.size() + 3;
    return text.substr(start, text.find("\r\n", start) - start);
}

}  // namespace

// The list holds the routes a run writes, in its order, each with the stations of its route file
// and the trips it is formed from.
TEST(GtfsPlan, ListsTheRoutesARunWritesWithTheirStationsAndTrips) {
    TempFolder folder;
    const Converted run = convert(folder, fourRoutes());
    FeedPlan plan;
    FeedProblem error;
    ASSERT_TRUE(planFeed(folder.file("feed"), FeedChoice(), plan, error)) << error.text;
    ASSERT_EQ(plan.routes.size(), 2u);
    ASSERT_EQ(run.files.size(), 2u);
    const std::vector<std::string> ids = {"R1", "R4"}, names = {"みなと線", "山手線"};
    const std::vector<size_t> stations = {3, 2}, trips = {2, 1};
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(ids[r]);
        EXPECT_EQ(plan.routes[r].id, ids[r]);
        EXPECT_EQ(utf8(plan.routes[r].name), names[r]);
        EXPECT_EQ(keyOf(run.files[r], "路線名"), names[r]);
        EXPECT_EQ(plan.routes[r].stations, stations[r]);
        EXPECT_EQ(keyOf(run.files[r], "駅数"), std::to_string(stations[r]));
        EXPECT_EQ(plan.routes[r].trips, trips[r]);
    }
    ASSERT_EQ(plan.editions.size(), 1u);
    EXPECT_EQ(plan.edition, 0u);

    EXPECT_FALSE(planFeed(folder.file("missing"), FeedChoice(), plan, error));
    EXPECT_EQ(error.file, folder.file("missing"));
    EXPECT_FALSE(error.text.empty());
}

// The routes ticked are the run of `--route` with their ids, all of them the run without; an
// edition other than the one in force is the run on its first day.
TEST(GtfsPlan, TheChoiceMadeWritesWhatTheCommandWritesWithTheSameOptions) {
    TempFolder folder;
    const Tables editions = with(
        fourRoutes(), "calendar.txt",
        "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
        "WK,1,1,1,1,1,0,0,20260101,20260331\nWK2,1,1,1,1,1,0,0,20260401,20261231\n",
        "trips.txt",
        "route_id,service_id,trip_id,trip_headsign,direction_id\n"
        "R1,WK,T1,,0\nR1,WK2,T2,,1\nR3,WK,T3,,0\nR4,WK,T4,,0\nR4,WK2,T5,,0\n");
    for (const auto& t : editions) folder.write("feed/" + t.first, t.second);
    int32_t today = 0;
    ASSERT_TRUE(parseFeedDate("20260115", today));
    FeedChoice inForce;
    inForce.today = today;
    FeedPlan plan;
    FeedProblem error;
    ASSERT_TRUE(planFeed(folder.file("feed"), inForce, plan, error)) << error.text;
    ASSERT_EQ(plan.editions.size(), 2u);
    ASSERT_EQ(plan.edition, 0u);
    ASSERT_EQ(plan.routes.size(), 2u);

    struct Case {
        std::vector<bool> taken;
        uint32_t edition;
        std::vector<std::string> routes;  // the command's --route options
        int32_t today;                    // its STAVORA_TODAY
    };
    const std::vector<Case> cases = {
        {{true, true}, 0, {}, today},
        {{false, true}, 0, {"R4"}, today},
        {{true, false}, 1, {"R1"}, plan.editions[1].first},
        {{true, true}, 1, {}, plan.editions[1].first},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        const FeedChoice chosen = plannedChoice(plan, cases[c].taken, cases[c].edition, today);
        EXPECT_EQ(chosen.routes, cases[c].routes);
        EXPECT_EQ(chosen.today, cases[c].today);
        EXPECT_EQ(chosen.date, -1);
        FeedChoice command;
        command.routes = cases[c].routes;
        command.today = cases[c].today;
        const std::string mine = folder.file("mine" + std::to_string(c));
        const std::string theirs = folder.file("theirs" + std::to_string(c));
        FeedResult a, b;
        EXPECT_EQ(convertFeed(folder.file("feed"), chosen, mine, a),
                  convertFeed(folder.file("feed"), command, theirs, b));
        EXPECT_FALSE(filesIn(mine).empty());
        EXPECT_EQ(filesIn(mine), filesIn(theirs));
    }
}

// Progress is told once as soon as the feed is read and once after each route; a run stopped
// after any route writes nothing, into a new folder or over an earlier run's, and leaves no
// temporary file; a run let go writes what the run without progress writes.
TEST(GtfsPlan, ProgressCountsTheRoutesAndACancelBetweenThemWritesNothing) {
    TempFolder folder;
    const Converted reference = convert(folder, fourRoutes());
    ASSERT_EQ(reference.result.routeFiles.size(), 2u);
    const std::map<std::string, std::string> written = filesIn(folder.file("out"));

    std::mutex lock;
    std::vector<std::pair<size_t, size_t>> told;
    FeedResult result;
    const std::string whole = folder.file("whole");
    EXPECT_EQ(convertFeed(folder.file("feed"), FeedChoice(), whole, result,
                          [&](size_t done, size_t count) {
                              std::lock_guard<std::mutex> held(lock);
                              told.push_back({done, count});
                              return true;
                          }),
              reference.outcome);
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(filesIn(whole), written);

    folder.write("earlier/0001-old.tdf", "old");
    for (const std::string& into : {folder.file("new"), folder.file("earlier")}) {
        for (size_t stopAt = 0; stopAt <= 2; ++stopAt) {
            SCOPED_TRACE(into + " stopped after " + std::to_string(stopAt));
            const std::map<std::string, std::string> before = filesIn(into);
            EXPECT_EQ(convertFeed(folder.file("feed"), FeedChoice(), into, result,
                                  [&](size_t done, size_t) { return done < stopAt; }),
                      FeedOutcome::cancelled);
            EXPECT_TRUE(result.routeFiles.empty());
            EXPECT_TRUE(result.warnings.empty());
            EXPECT_EQ(filesIn(into), before);
            EXPECT_TRUE(temporaryFiles(folder.path).empty());
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("new")));
}
