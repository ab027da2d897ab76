// A table read record by record and read in blocks, each reading as rows and its end, so that the
// two can be held to one another (the block reading's test and its fuzz target).
#pragma once

#include <string>
#include <vector>

#include "gtfs/feed_source.h"
#include "gtfs/table_blocks.h"
#include "gtfs/table_read.h"

// What a reading gave: each row as "column:field|field", and how it ended. (A block's rows count
// their lines from the block's start; only a failure's place is made the table's.)
struct Reading {
    std::vector<std::string> rows;
    bool read = false;
    FeedProblem error;
};

// A row whose first field is FAIL fails the reading at its second field.
inline bool seen(std::vector<std::string>& rows, TableRead& t, const TableRow& row) {
    if (row[0] == "FAIL") return t.failAt(row, 1, "failed here");
    const CsvField& at = row.field(0);
    rows.push_back(std::to_string(at.column) + ":" + std::string(row[0]) + "|" +
                   std::string(row[1]));
    return true;
}

inline Reading readWhole(const FeedSource& source) {
    Reading r;
    TableRead t{source, "stop_times.txt", r.error};
    r.read = readTable(t, {{"a", true}, {"b", false}},
                       [&](const TableRow& row) { return seen(r.rows, t, row); });
    return r;
}

// The column of the field `row` finds for column 0, as TableRow::field tells it: the characters of
// UTF-8 and the commas before it.
inline uint32_t firstColumnAt(const LineRow& row) {
    uint32_t column = 1;
    const int f = row.at[0];
    if (f < 0 || static_cast<size_t>(f) >= row.count) return column;
    for (int i = 0; i < f; ++i) {
        for (char c : row.fields[i]) column += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        ++column;
    }
    return column;
}

// With `lines`, a block's plain lines are taken as lines, but for a FAIL row, which is left to be
// read as a record.
inline Reading readInBlocks(const FeedSource& source, size_t threads,
                            size_t blockBytes = tableBlockBytes, bool lines = false) {
    Reading r;
    TableRead t{source, "stop_times.txt", r.error};
    using Part = std::vector<std::string>;
    const auto onRow = [](Part& part, TableRead& blockRead, const TableRow& row) {
        return seen(part, blockRead, row);
    };
    const auto take = [&](Part& part) {
        r.rows.insert(r.rows.end(), part.begin(), part.end());
        part.clear();
    };
    const std::initializer_list<TableColumn> columns = {{"a", true}, {"b", false}};
    if (!lines) {
        r.read = readTableInBlocks<Part>(t, columns, threads, onRow, take, blockBytes);
        return r;
    }
    r.read = readTableInBlocks<Part>(
        t, columns, threads, onRow, take, blockBytes, [](Part& part, const LineRow& row) {
            if (row[0] == "FAIL") return false;
            part.push_back(std::to_string(firstColumnAt(row)) + ":" + std::string(row[0]) + "|" +
                           std::string(row[1]));
            return true;
        });
    return r;
}

// Whether the two readings gave the same: the same end and, when both read the table, the same
// rows.
inline bool sameReading(const Reading& a, const Reading& b) {
    return a.read == b.read && a.error.line == b.error.line && a.error.column == b.error.column &&
           a.error.text == b.error.text && a.error.file == b.error.file &&
           (!a.read || a.rows == b.rows);
}
