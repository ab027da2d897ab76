// A long session: the store filled with 100 routes, exported, emptied and filled again, round
// after round. Every block comes back, and every round writes the same database.
#include <string>

#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/support.h"

namespace {

class Stress : public ReportTest {
protected:
    TempFolder folder;
};

TEST_F(Stress, AHundredRoutesImportedAndExportedRoundAfterRound) {
    const std::string path = copySample(folder);
    const unsigned long liveAtStart = liveBlockCount();
    std::string first;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < registryCapacity; ++i) ASSERT_TRUE(importRouteFile(path.c_str()));
        EXPECT_FALSE(importRouteFile(path.c_str()));  // the 101st is refused and released
        for (int e = 0; e < 2; ++e) {
            ASSERT_TRUE(exportDatabase(folder.path.c_str()));
            const std::string database = readFile(folder.file("StavoraDB.PDB"));
            if (first.empty()) first = database;
            ASSERT_EQ(database, first);
        }
        EXPECT_GT(liveBlockCount(), liveAtStart);
        registryReleaseAll();
        EXPECT_EQ(liveBlockCount(), liveAtStart);
        decltype(recorder.entries)().swap(recorder.entries);
    }
    EXPECT_GT(first.size(), 100u * 19000);
}

}  // namespace
