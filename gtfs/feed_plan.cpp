#include "gtfs/feed_plan.h"

#include <cstdlib>
#include <ctime>

#include "gtfs/feed_source.h"
#include "gtfs/routes.h"
#include "gtfs/service_days.h"
#include "log/language.h"
#include "store/route.h"

namespace {

// The trips of each route (by its index in feed.routes) that run through two stations or more:
// the trips a route file is formed from.
std::vector<size_t> tripsOfRoutes(const Feed& feed) {
    std::vector<size_t> trips(feed.routes.size());
    const std::deque<StopTimeRow>& rows = feed.stopTimes;
    for (auto begin = rows.begin(), end = begin; begin != rows.end(); begin = end) {
        const uint32_t trip = begin->trip;
        bool twoStations = false;
        for (end = begin; end != rows.end() && end->trip == trip; ++end) {
            twoStations = twoStations || end->stop != begin->stop;  // rows hold their station
        }
        if (twoStations) ++trips[feed.trips[trip].route];
    }
    return trips;
}

}  // namespace

bool planFeed(const std::string& feedPath, const FeedChoice& choice, FeedPlan& plan,
              FeedProblem& error) {
    plan = FeedPlan();
    FeedSource source;
    if (!openFeed(feedPath, source, error)) return false;
    Feed feed;
    std::vector<FeedProblem> warnings;
    if (!readFeed(source, choice, feed, error, warnings)) return false;
    plan.editions = feed.editions;
    plan.edition = feed.edition;

    // The routes formed are those with such a trip, in the order of routes.txt, as many as a
    // database holds.
    const std::vector<size_t> trips = tripsOfRoutes(feed);
    for (size_t r = 0; r < feed.routes.size() && plan.routes.size() < registryCapacity; ++r) {
        if (trips[r] > 0) plan.routes.push_back({feed.routes[r].id, {}, 0, trips[r]});
    }
    std::vector<PlannedRoute>& routes = plan.routes;
    formRoutes(
        feed, feedPath, warnings, [](size_t) {},
        [&routes](size_t position, LineRoute& route) {
            if (position >= routes.size()) return;
            routes[position].name = route.name;
            routes[position].stations = route.stations.size();
        });
    return true;
}

FeedChoice plannedChoice(const FeedPlan& plan, const std::vector<bool>& taken, uint32_t edition,
                         int32_t today) {
    FeedChoice choice;
    choice.today = today;
    std::vector<FeedProblem> unused;
    if (edition < plan.editions.size() &&
        chooseEdition(plan.editions, choice, std::string(), unused) != edition) {
        // The days between two editions belong to the earlier one: its first day is its own.
        choice.today = plan.editions[edition].first;
    }
    bool all = true;
    for (size_t r = 0; r < plan.routes.size(); ++r) {
        if (r < taken.size() && taken[r]) {
            choice.routes.push_back(plan.routes[r].id);
        } else {
            all = false;
        }
    }
    if (all) choice.routes.clear();
    return choice;
}

bool feedToday(int32_t& today, std::string& problem) {
    if (const char* given = std::getenv("STAVORA_TODAY"); given && *given) {
        if (parseFeedDate(given, today)) return true;
        problem = fillMessage(tr("STAVORA_TODAY takes a day as YYYYMMDD, not {1}"), {given});
        return false;
    }
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local) {
        today = -1;
        return true;
    }
    today = daysFromCivil(local->tm_year + 1900, static_cast<unsigned>(local->tm_mon + 1),
                          static_cast<unsigned>(local->tm_mday));
    return true;
}
