// The reading of one table of a feed a record at a time: its header finds the columns asked for
// (in any order, unknown ones ignored), and each later record is handed on as a row whose fields
// are found by those columns, trimmed of blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "gtfs/csv_reader.h"
#include "gtfs/feed.h"
#include "gtfs/feed_source.h"

// The blanks around a field: read past for every field asked for, so the usual field, with none,
// costs two tests, in place.
std::string_view trimmedSlowly(std::string_view text);
[[gnu::always_inline]] inline std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (text.empty() || (!blank(text.front()) && !blank(text.back()))) return text;
    return trimmedSlowly(text);
}

// A record of a table, its fields found by the columns the reader asked for.
struct TableRow {
    const std::vector<CsvField>& fields;
    const std::vector<int>& at;  // for each column asked for, its field, or -1

    bool has(size_t column) const {
        return at[column] >= 0 && static_cast<size_t>(at[column]) < fields.size();
    }
    [[gnu::always_inline]] std::string_view operator[](size_t column) const {
        return has(column) ? trimmed(fields[at[column]].text) : std::string_view();
    }
    // Where the column's field starts (the record's start when the row is short of it).
    const CsvField& field(size_t column) const {
        return has(column) ? fields[at[column]] : fields.front();
    }
};

struct TableColumn {
    const char* name;
    bool required;
};

// The reading of one table, and the first error of it.
struct TableRead {
    const FeedSource& source;
    const char* name;
    FeedProblem& error;
    bool failed = false;

    bool fail(uint32_t line, uint32_t column, const std::string& text) {
        error = {feedTablePath(source, name), line, column, text};
        failed = true;
        return false;
    }
    bool failAt(const TableRow& row, size_t column, const std::string& text) {
        const CsvField& f = row.field(column);
        return fail(f.line, f.column, text);
    }
};

// Finds `wanted` in the header `fields`: at[c] the field of column c, or -1. False, after
// t.fail, when a required column is missing.
bool findColumns(TableRead& t, const std::vector<CsvField>& fields,
                 const std::vector<TableColumn>& wanted, std::vector<int>& at);

// What ends a table's reading, once its bytes are all read or the reading stopped: false, after
// t.fail, for an error of the reader's own (a field never closed), for a table without even its
// header, or when `read` failed with `readError`.
bool endTable(TableRead& t, CsvReader& reader, bool header, bool read,
              const std::string& readError);

// Reads the table `name` a record at a time: the header finds `columns`; every later record goes
// to `onRow`, which returns false after t.fail to stop. False when the table is malformed or
// cannot be read.
template <class OnRow>
bool readTable(TableRead& t, std::initializer_list<TableColumn> columns, const OnRow& onRow) {
    const std::vector<TableColumn> wanted(columns);
    std::vector<int> at(wanted.size(), -1);
    bool header = true;
    CsvReader reader;
    reader.sink = [&](const std::vector<CsvField>& fields) {
        if (!header) return onRow(TableRow{fields, at});
        header = false;
        return findColumns(t, fields, wanted, at);
    };
    std::string readError;
    const bool read = feedRead(
        t.source, t.name,
        [&](const char* data, size_t size) { return csvFeed(reader, data, size); }, readError);
    return endTable(t, reader, header, read, readError);
}
