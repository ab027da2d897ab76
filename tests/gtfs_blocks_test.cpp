// A large table read in blocks on several threads gives what reading it record by record gives:
// the same rows in the same order at the same lines and columns, and the same first error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtfs/feed_source.h"
#include "gtfs/table_blocks.h"
#include "gtfs/table_read.h"
#include "tests/support.h"

namespace {

// What a reading gave: each row as "column:field|field", and how it ended. (A block's rows count
// their lines from the block's start; only a failure's place is made the table's.)
struct Reading {
    std::vector<std::string> rows;
    bool read = false;
    FeedProblem error;
};

// A row whose first field is FAIL fails the reading at its second field.
bool seen(std::vector<std::string>& rows, TableRead& t, const TableRow& row) {
    if (row[0] == "FAIL") return t.failAt(row, 1, "failed here");
    const CsvField& at = row.field(0);
    rows.push_back(std::to_string(at.column) + ":" + std::string(row[0]) + "|" +
                   std::string(row[1]));
    return true;
}

Reading readWhole(const FeedSource& source) {
    Reading r;
    TableRead t{source, "stop_times.txt", r.error};
    r.read = readTable(t, {{"a", true}, {"b", false}},
                       [&](const TableRow& row) { return seen(r.rows, t, row); });
    return r;
}

Reading readInBlocks(const FeedSource& source, size_t threads) {
    Reading r;
    TableRead t{source, "stop_times.txt", r.error};
    using Part = std::vector<std::string>;
    r.read = readTableInBlocks<Part>(
        t, {{"a", true}, {"b", false}}, threads,
        [](Part& part, TableRead& blockRead, const TableRow& row) {
            return seen(part, blockRead, row);
        },
        [&](Part& part) {
            r.rows.insert(r.rows.end(), part.begin(), part.end());
            part.clear();
        });
    return r;
}

// `lines` lines "ROW,n" after the header, each ended by `end`, every `every`th line replaced by
// what `special(n)` gives (when it gives something).
std::string table(size_t lines, const std::string& end,
                  const std::function<std::string(size_t)>& special = {}) {
    std::string text = "a,b" + end;
    for (size_t n = 1; n <= lines; ++n) {
        const std::string line = special ? special(n) : std::string();
        text += (line.empty() ? "R" + std::to_string(n) + ",v" + std::to_string(n) : line) + end;
    }
    return text;
}

struct BlockCase {
    const char* name;
    std::string text;
    bool read;  // whether the reading succeeds
};

// Each table spans many blocks of tableBlockBytes.
const size_t many = 4 * tableBlockBytes / 12;

std::vector<BlockCase> blockCases() {
    return {
        {"line feeds, the last line without one", table(many, "\n") + "LAST,x", true},
        {"a byte-order mark, CR LF, blank lines and blanks around fields",
         "\xEF\xBB\xBF" + table(many, "\r\n",
                                [](size_t n) {
                                    return n % 1000 == 0 ? std::string(" R , blank ") + "\r\n"
                                                         : std::string();
                                }),
         true},
        {"a quote met late, then a line break inside a quoted field",
         table(many, "\n",
               [](size_t n) {
                   if (n == many / 2) return std::string("Q,\"a,b\"");
                   if (n == many / 2 + 10) return std::string("Q,\"two\nlines\"");
                   return std::string();
               }),
         true},
        {"a row failing in a late block, and another after it",
         table(many, "\n",
               [](size_t n) {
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
        EXPECT_EQ(whole.read, c.read) << whole.error.text;
        if (c.read) {
            EXPECT_GE(whole.rows.size(), many);
        }
        for (size_t threads : {size_t{0}, size_t{1}, size_t{4}}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const Reading blocks = readInBlocks(source, threads);
            EXPECT_EQ(blocks.read, whole.read);
            EXPECT_EQ(blocks.error.line, whole.error.line) << blocks.error.text;
            EXPECT_EQ(blocks.error.column, whole.error.column);
            EXPECT_EQ(blocks.error.text, whole.error.text);
            EXPECT_EQ(blocks.error.file, whole.error.file);
            if (whole.read) {
                ASSERT_EQ(blocks.rows.size(), whole.rows.size());
                for (size_t i = 0; i < whole.rows.size(); ++i) {
                    ASSERT_EQ(blocks.rows[i], whole.rows[i]) << "row " << i;
                }
            }
        }
    }
}

}  // namespace
