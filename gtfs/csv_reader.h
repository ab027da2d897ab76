// The comma-separated tables of a transit feed, read as RFC 4180 writes them and as feeds really
// are: fields in quotes holding commas, doubled quotes and line breaks; CR LF, LF or CR ends;
// a byte-order mark at the start. Read a chunk at a time, so that a table of hundreds of
// megabytes never sits in memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A field of a record, and where it starts in the file: the line from 1 and the column from 1,
// counted in characters of UTF-8.
struct CsvField {
    std::string_view text;
    uint32_t line, column;
};

// The longest record taken, and the most fields in one: far above any feed's, and a bound on
// what a file that is no table makes the reader hold.
constexpr size_t csvRecordLimit = size_t{1} << 20;
constexpr size_t csvFieldLimit = 4096;

// Where a table is malformed, and why (UTF-8, one line).
struct CsvError {
    uint32_t line = 0, column = 0;
    std::string text;
};

// Receives each record, its fields valid until it returns; false stops the reading (without an
// error of the reader's own).
using CsvRecordSink = std::function<bool(const std::vector<CsvField>&)>;

struct CsvReader {
    CsvRecordSink sink;
    // What the reading has reached.
    enum class State : uint8_t {
        fieldStart,
        unquoted,
        quoted,
        quoteInQuoted
    } state = State::fieldStart;
    bool started = false;     // past the byte-order mark's place
    bool afterCr = false;     // the byte before was a CR that ended a line
    bool stopped = false;     // the sink stopped it, or an error did
    bool recordEmpty = true;  // nothing of the record read yet
    uint32_t line = 1, column = 1;
    uint32_t quoteLine = 0, quoteColumn = 0;  // the opening quote of the quoted field
    std::string text;                         // the record's fields, one after another
    std::vector<uint32_t> ends;               // where each field of the record ends in `text`
    std::vector<CsvField> fields;             // handed to the sink
    std::string mark;                         // the first bytes, while a byte-order mark may start
    CsvError error;
};

// Reads `size` more bytes of the table. False when the table is malformed (`reader.error` says
// where and why) or the sink stopped the reading; then nothing more is read.
bool csvFeed(CsvReader& reader, const char* data, size_t size);
// Ends the table: the last record, when no line break ends it. False as for csvFeed (a quoted
// field never closed).
bool csvFinish(CsvReader& reader);

// Splits one line of a table (its line break not included) at its commas into `fields`, as the
// reader would read it as one record: false, `fields` then meaningless, for a line the reader
// must read itself, one that is empty, holds a quote, a NUL or a CR (but for a CR that ends it),
// is longer than a record may be, or has more than `maxFields` fields. Done in place, so that a
// table's usual lines cost no copy of their fields.
bool csvSplitLine(std::string_view line, std::string_view* fields, size_t maxFields, size_t& count);
