#include "platform/memory.h"
#include "store/route.h"
#include "tests/support.h"

namespace {

using Registry = ReportTest;

TEST_F(Registry, HoldsOneHundredRoutesAndRefusesTheNext) {
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(registryAdd(makeRoute("r", {})));
    EXPECT_TRUE(recorder.entries.empty());
    Route* extra = makeRoute("extra", {});
    EXPECT_FALSE(registryAdd(extra));
    EXPECT_EQ(registryCount(), 100);
    EXPECT_TRUE(recorder.entries.empty()) << "the import, not the store, tells the user";
    EXPECT_NE(routeAt(99), nullptr);
    EXPECT_EQ(routeAt(100), nullptr);
    const unsigned long liveWithExtra = liveBlockCount();
    releaseRoute(extra);
    EXPECT_EQ(extra, nullptr);
    EXPECT_LT(liveBlockCount(), liveWithExtra) << "the refused route is freed";
}

TEST_F(Registry, CountsTheRecordsAnExportWrites) {
    EXPECT_EQ(totalRecordCount(), 0u);
    registryAdd(makeRoute("a", {}));
    EXPECT_EQ(totalRecordCount(), 1u);
    registryReleaseAll();
    registryAdd(makeRoute("b", {{3, 2}, {0, 0}}));
    EXPECT_EQ(totalRecordCount(), 8u);
    EXPECT_EQ(registryCount(), 1);
}

// The header's count is 16 bits; the count does not wrap, so an export can tell that the store
// does not fit.
TEST_F(Registry, CountsRecordsBeyondSixteenBits) {
    const std::vector<std::pair<int, int>> full(255, {0, 255});  // 1 + 255 * 256 records a route
    registryAdd(makeRoute("big", full));
    registryAdd(makeRoute("big", full));
    EXPECT_EQ(totalRecordCount(), 2u * (1u + 255u * 256u));
}

// Releasing a route whose station array was only partly filled frees every block, leaving the
// unfilled slots alone.
TEST_F(Registry, ReleasesPartlyBuiltRoutes) {
    const unsigned long liveAtStart = liveBlockCount();
    Route* route = makeRoute("partial", {{2, 1}});
    Station* stations = static_cast<Station*>(zeroAlloc(3 * sizeof(Station)));
    stations[0] = route->stations[0];
    zeroFree(route->stations);
    route->stations = stations;
    route->stationCount = 3;  // only the first is filled, as when reading stops half-way
    stations[1].name = makeText("half");
    stations[1].timetableCount = 4;  // its array never came
    releaseRoute(route);
    EXPECT_EQ(route, nullptr);

    Route* empty = static_cast<Route*>(zeroAlloc(sizeof(Route)));
    empty->stationCount = 9;  // the stations array could not be had
    releaseRoute(empty);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(liveBlockCount(), liveAtStart);
}

TEST_F(Registry, ReleaseAllEmptiesTheStore) {
    const unsigned long liveAtStart = liveBlockCount();
    registryAdd(makeRoute("a", {{1, 1}}));
    registryAdd(makeRoute("b", {}));
    registryReleaseAll();
    EXPECT_EQ(registryCount(), 0);
    EXPECT_EQ(routeAt(0), nullptr);
    EXPECT_EQ(liveBlockCount(), liveAtStart);
}

}  // namespace
