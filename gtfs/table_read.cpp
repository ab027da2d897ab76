/*
 * Matches a table's header to the columns wanted and settles how its reading ended. Errors go
 * through t.fail, whose false is returned straight to the caller.
 */
#include "gtfs/table_read.h"

#include "log/language.h"

std::string_view trimmedSlowly(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool findColumns(TableRead& t, const std::vector<CsvField>& fields,
                 const std::vector<TableColumn>& wanted, std::vector<int>& at) {
    for (size_t f = 0; f < fields.size(); ++f) {
        for (size_t c = 0; c < wanted.size(); ++c) {
            // A column already found is passed over, so of two equal headers the first wins; `at`
            // must come in filled with -1.
            if (at[c] < 0 && trimmed(fields[f].text) == wanted[c].name) {
                at[c] = static_cast<int>(f);
            }
        }
    }
    for (size_t c = 0; c < wanted.size(); ++c) {
        if (wanted[c].required && at[c] < 0) {
            return t.fail(1, 1,
                          fillMessage(tr("the required column {1} is missing"), {wanted[c].name}));
        }
    }
    return true;
}

bool endTable(TableRead& t, CsvReader& reader, bool header, bool read,
              const std::string& readError) {
    if (t.failed) return false;
    if (!read) return t.fail(0, 0, readError);
    if (!reader.stopped) csvFinish(reader);
    // Finishing may hand the last record to the sink, where its row can fail; that error and its
    // place must not be overwritten below.
    if (t.failed) return false;
    if (!reader.error.text.empty()) {
        return t.fail(reader.error.line, reader.error.column, reader.error.text);
    }
    if (header) {
        return t.fail(1, 1, tr("the table is empty: it has not even its header"));
    }
    return true;
}
