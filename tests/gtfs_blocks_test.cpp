// A large table read in blocks on several threads gives what reading it record by record gives:
// the same rows in the same order at the same lines and columns, and the same first error; the
// same when a block's plain lines are split in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtfs/feed_source.h"
#include "tests/support.h"
#include "tests/table_readings.h"

namespace {

// `lines` lines "ROW,n" after the header, each ended by `end`, every `every`th line replaced by
// what `special(n)` gives (when it gives something).
std::string table(size_t lines, const std::string& end,
                  const std::function<std::string(size_t)>& special = {}) {
    std::string text = "a,b" + end;
    for (size_t n = 1; n <= lines; ++n) {
        const std::string line = special ? special(n) : std::string();
        // An empty string from `special` means the plain row, as "R12,v12" for n = 12, so a blank
        // line can't be asked for that way. `end` follows the last row too; a case that wants an
        // unended last line appends it.
        text += (line.empty() ? "R" + std::to_string(n) + ",v" + std::to_string(n) : line) + end;
    }
    return text;
}

// Holds a reading in blocks against the record by record one, which is taken as right. The ASSERTs
// leave only this function, so the caller goes on to its other thread counts and block sizes.
void expectAlike(const Reading& blocks, const Reading& whole) {
    EXPECT_EQ(blocks.read, whole.read);
    EXPECT_EQ(blocks.error.line, whole.error.line) << blocks.error.text;
    EXPECT_EQ(blocks.error.column, whole.error.column);
    EXPECT_EQ(blocks.error.text, whole.error.text);
    EXPECT_EQ(blocks.error.file, whole.error.file);
    // Failed readings are compared by their error alone, not by the rows gathered before it.
    if (!whole.read) return;
    // Must come before the loop, which indexes both lists by the size of `whole.rows`.
    ASSERT_EQ(blocks.rows.size(), whole.rows.size());
    for (size_t i = 0; i < whole.rows.size(); ++i) {
        ASSERT_EQ(blocks.rows[i], whole.rows[i]) << "row " << i;
    }
}

struct BlockCase {
    const char* name;
    std::string text;
    bool read;  // whether the reading succeeds
};

// Each table spans many blocks of tableBlockBytes.
const size_t many = 4 * tableBlockBytes / 12;

// Special lines are placed by row number, as fractions of `many` or counted back from it, so that
// they fall far from the first block; n == 3 is the early one. The missing column is made by
// cutting the four bytes "a,b\n" and putting "b,c\n" in their place.
std::vector<BlockCase> blockCases() {
    return {
        {"line feeds, the last line without one", table(many, "\n") + "LAST,x", true},
        {"a byte-order mark, CR LF, blank lines and blanks around fields",
         "\xEF\xBB\xBF" + table(many, "\r\n",
                                [](size_t n) {
                                    // The line end given here, with the one `table` adds, leaves a
                                    // blank line after every 1000th row.
                                    return n % 1000 == 0 ? std::string(" R , blank ") + "\r\n"
                                                         : std::string();
                                }),
         true},
        {"a quote met late, then a line break inside a quoted field",
         table(many, "\n",
               [](size_t n) {
                   if (n == many / 2) return std::string("Q,\"a,b\"");
                   // This record takes two lines, so every row after it stands one line further
                   // down, on line n + 2: a block that counts records instead of lines gives wrong
                   // places.
                   if (n == many / 2 + 10) return std::string("Q,\"two\nlines\"");
                   return std::string();
               }),
         true},
        {"a row failing in a late block, and another after it",
         table(many, "\n",
               [](size_t n) {
                   // Two rows fail, and the earlier one's error is expected, since reading in
                   // order meets it first.
                   return n == many * 2 / 3 || n == many - 5 ? std::string("FAIL,x")
                                                             : std::string();
               }),
         false},
        {"a row failing in the first block",
         table(many, "\n", [](size_t n) { return n == 3 ? std::string("FAIL,x") : std::string(); }),
         false},
        {"a record of too many fields in a late block",
         table(many, "\r\n",
               [](size_t n) {
                   // csvFieldLimit + 1 commas part csvFieldLimit + 2 fields.
                   return n == many * 3 / 4 ? "F" + std::string(csvFieldLimit + 1, ',')
                                            : std::string();
               }),
         false},
        {"a quote never closed, late",
         table(many, "\n",
               [](size_t n) { return n == many - 100 ? std::string("Q,\"open") : std::string(); }),
         false},
        {"lines ended by CR alone", table(many, "\r"), true},
        {"a required column missing", "b,c\n" + table(many, "\n").substr(4), false},
    };
}

TEST(GtfsTableBlocks, ReadInBlocksAsRecordByRecord) {
    for (const BlockCase& c : blockCases()) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("feed/stop_times.txt", c.text);
        FeedSource source;
        std::string error;
        ASSERT_TRUE(feedOpen(folder.file("feed"), source, error)) << error;
        const Reading whole = readWhole(source);
        // Without this, two readings wrong in the same way, such as both failing on a good table,
        // would pass as alike.
        EXPECT_EQ(whole.read, c.read) << whole.error.text;
        if (c.read) {
            EXPECT_GE(whole.rows.size(), many);
        }
        for (size_t threads : {size_t{0}, size_t{1}, size_t{4}}) {
            for (bool lines : {false, true}) {
                SCOPED_TRACE("threads " + std::to_string(threads) + (lines ? ", lines" : ""));
                expectAlike(readInBlocks(source, threads, tableBlockBytes, lines), whole);
            }
        }
    }
}

// Small tables cut into blocks of every size from one byte: every place a block can end.
TEST(GtfsTableBlocks, BlocksOfEverySizeReadAsRecordByRecord) {
    // These have no expected outcome of their own; only likeness to the whole reading is checked.
    // In the second text the blank before "a" also ends the escape \xBF, which would otherwise
    // take the "a" as a hex digit.
    const std::string texts[] = {
        "a,b\nR1,v1\nR2,v2\nR3,v3",
        "\xEF\xBB\xBF a ,b\r\n\r\nR1, v1 \r\nR2,v2\r\n\nR3\r\n",
        "a,b\rR1,v1\rR2,v2\r\nR3,v3\r",
        "a,b\nR1,v1\nR2\rR3\nR4,v4\rR5,v5,long\n",
        "b,a\nv1,R1\nv2,R2,extra\nv3\n,\n",
        "a,b\nR1,v1\nR2,\"q,\nx\"\nR3,v3\n",
        "a,b\nR1,v1\nR2,v2\nFAIL,x\nR4,v4\nFAIL,y\n",
        "a,b\nR1,v1\nR2,v2\nR3,\"open\nR4,v4\n",
        "a,b\nR1,v1\nR2,v2\nR3,x\"y\nR4,v4\n",
        "c\nR1\n",
        "\n\r\n\na,b\nR1,v1\n",
        "a,b",
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TempFolder folder;
        folder.write("feed/stop_times.txt", text);
        FeedSource source;
        std::string error;
        ASSERT_TRUE(feedOpen(folder.file("feed"), source, error)) << error;
        const Reading whole = readWhole(source);
        // For the three bytes "a,b" the sizes are 1 to 4: a cut after each byte, up to a block
        // ending with the text and one larger than it. The empty text still gets size 1.
        for (size_t blockBytes = 1; blockBytes <= text.size() + 1; ++blockBytes) {
            for (size_t threads : {size_t{0}, size_t{3}}) {
                for (bool lines : {false, true}) {
                    SCOPED_TRACE("blocks of " + std::to_string(blockBytes) + ", threads " +
                                 std::to_string(threads) + (lines ? ", lines" : ""));
                    expectAlike(readInBlocks(source, threads, blockBytes, lines), whole);
                }
            }
        }
    }
}

}  // namespace
