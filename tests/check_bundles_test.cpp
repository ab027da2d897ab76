// `stavora check` over the benchmarks' route bundles, as their own bench generator writes them:
// every row the import gives is carried by a finding, every finding is inside its file, and a
// clean typical line has nothing to say.
#include "bench/bench_support.h"
#include "tests/check_rows.h"

namespace {

TEST(CheckBundles, CarryEveryRowAndStayInsideTheirFiles) {
    TempFolder root;
    BundleSet set;
    ASSERT_TRUE(prepareBundleSet(root.file("bundles"), '/', true, 3, &set));
    for (size_t i = 0; i < set.bundles.size(); ++i) {
        expectRowsCarried(set.bundles[i].routeFile, set.plans[i].name);
    }
    CheckRun run;
    const std::string typical = set.find("typical")->routeFile;
    EXPECT_EQ(listed(checkRouteFile(typical.c_str(), typical, run)), "");
}

}  // namespace
