// The reading of a large table on several threads. While no quote has been met, every line break
// ends a record, so the text is cut after whole lines into blocks, each block's records read on
// a thread of its own into a part, and the parts taken here in the order of the table, a block's
// line numbers made the table's as it is taken. The header with the first lines, and everything
// from the first quote on (whose line breaks may lie inside a field), are read here, one record
// after another, as readTable reads them. So the rows, the errors and where they are found are
// those of readTable.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gtfs/table_read.h"
#include "platform/threads.h"

// About how much of a table each block holds: a block ends with the first line break past it.
constexpr size_t tableBlockBytes = size_t{256} << 10;

// A line of a block split at its commas (csvSplitLine), its fields found by the columns asked
// for as TableRow finds them. It knows no places: a line whose row fails is read again as a
// record, which tells where.
struct LineRow {
    static constexpr size_t fieldsMost = 64;
    std::string_view fields[fieldsMost];
    size_t count = 0;
    const std::vector<int>& at;

    [[gnu::always_inline]] std::string_view operator[](size_t column) const {
        const int f = at[column];
        return f >= 0 && static_cast<size_t>(f) < count ? trimmed(fields[f]) : std::string_view();
    }
};

// No reading of a block's lines of their own: every line read as a record.
struct RecordsOnly {};

// Reads the table `name` as readTable does, on up to `threads` threads besides this one. Each
// record after the header goes to onRow(part, blockRead, row), with the part of the block it is
// in and a TableRead of the block's own to fail (the row's lines are counted from the block's
// start; where it fails is made the table's place); onRow may only read what it shares with the
// other threads. take(part) is called here with each part, in the order of the table, and must
// leave it empty for the next block. False when the table is malformed or cannot be read.
// Text that runs past a record's limit (csvRecordLimit) without a line break, as in a table whose
// lines end in CR alone, is read here from there on.
// With `onLine`, a block's plain lines go to onLine(part, lineRow) first, without the record's
// places: true when it took the row as onRow would have, false to have the line read as a
// record (where onRow fails it, at its place); it must leave the part as onRow would find it.
template <class Part, class OnRow, class Take, class OnLine = RecordsOnly>
bool readTableInBlocks(TableRead& t, std::initializer_list<TableColumn> columns, size_t threads,
                       const OnRow& onRow, const Take& take, size_t blockBytes = tableBlockBytes,
                       const OnLine& onLine = {}) {
    const std::vector<TableColumn> wanted(columns);
    std::vector<int> at(wanted.size(), -1);
    bool header = true;
    Part here;  // the rows read on this thread
    CsvReader reader;
    reader.sink = [&](const std::vector<CsvField>& fields) {
        if (!header) return onRow(here, t, TableRow{fields, at});
        header = false;
        return findColumns(t, fields, wanted, at);
    };
    const auto readHere = [&](const char* data, size_t size) {
        const bool read = csvFeed(reader, data, size);
        take(here);
        return read;
    };

    // The blocks in hand: block n in slots[n % slots.size()], from when it is given until it is
    // taken.
    struct Slot {
        std::string text;
        Part part;
        FeedProblem error;
        bool failed = false;
        uint32_t lines = 0;  // the line breaks in the block
    };
    std::vector<Slot> slots(2 * (threads == 0 ? 1 : threads));
    const auto readBlock = [&](size_t n) {
        Slot& slot = slots[n % slots.size()];
        TableRead blockRead{t.source, t.name, slot.error};
        CsvReader block;
        block.started = true;  // a byte-order mark starts the table, never a block
        block.sink = [&](const std::vector<CsvField>& fields) {
            return onRow(slot.part, blockRead, TableRow{fields, at});
        };
        const char* text = slot.text.data();
        size_t from = 0;
        bool going = true;
        if constexpr (!std::is_same_v<OnLine, RecordsOnly>) {
            LineRow row{{}, 0, at};
            for (size_t lf; going && (lf = slot.text.find('\n', from)) != std::string::npos;
                 from = lf + 1) {
                const std::string_view line(text + from, lf - from);
                if (csvSplitLine(line, row.fields, LineRow::fieldsMost, row.count) &&
                    onLine(slot.part, row)) {
                    ++block.line;
                } else {
                    going = csvFeed(block, text + from, lf + 1 - from);
                }
            }
        }
        if (going && csvFeed(block, text + from, slot.text.size() - from)) csvFinish(block);
        if (!blockRead.failed && !block.error.text.empty()) {
            blockRead.fail(block.error.line, block.error.column, block.error.text);
        }
        slot.failed = blockRead.failed;
        slot.lines = block.line - 1;
    };
    size_t given = 0, taken = 0;
    uint32_t linesBefore = 0;  // of the table, before the next block to take
    WorkQueue workers(threads, readBlock);
    const auto takeNext = [&] {
        workers.waitFor(taken);
        Slot& slot = slots[taken++ % slots.size()];
        if (slot.failed) {
            return t.fail(linesBefore + slot.error.line, slot.error.column, slot.error.text);
        }
        linesBefore += slot.lines;
        take(slot.part);
        return true;
    };
    const auto giveBlock = [&](std::string& pending, size_t end) {
        if (given - taken == slots.size() && !takeNext()) return false;
        Slot& slot = slots[given++ % slots.size()];
        std::swap(slot.text, pending);  // the slot's old text, read, holds what follows
        pending.assign(slot.text, end, std::string::npos);
        slot.text.resize(end);
        workers.give();
        return true;
    };

    enum class Mode { first, blocks, here } mode = Mode::first;
    std::string pending;  // the text not yet given, from a line's start
    // From here on everything is read on this thread, the blocks given before taken first.
    const auto readAllHere = [&] {
        while (taken < given) {
            if (!takeNext()) return false;
        }
        if (mode == Mode::blocks) reader.line = linesBefore + 1;
        mode = Mode::here;
        const bool read = readHere(pending.data(), pending.size());
        std::string().swap(pending);
        return read;
    };
    const auto sink = [&](const char* data, size_t size) {
        if (mode == Mode::here) return readHere(data, size);
        if (std::memchr(data, '"', size) != nullptr) return readAllHere() && readHere(data, size);
        pending.append(data, size);
        while (pending.size() >= blockBytes) {
            const size_t cut = pending.find('\n', blockBytes - 1);
            if (cut == std::string::npos) {
                return pending.size() <= blockBytes + csvRecordLimit || readAllHere();
            }
            if (mode == Mode::blocks) {
                if (!giveBlock(pending, cut + 1)) return false;
                continue;
            }
            // The header and the lines after it in the first block, here; blocks only once the
            // header is read, blank lines perhaps before it.
            const bool read = readHere(pending.data(), cut + 1);
            pending.erase(0, cut + 1);
            if (!read) return false;
            if (!header) {
                linesBefore = reader.line - 1;
                mode = Mode::blocks;
            }
        }
        return true;
    };
    std::string readError;
    const bool read = feedRead(t.source, t.name, sink, readError);
    if (!t.failed && read && mode != Mode::here) {
        // The last lines, perhaps without a line break after them.
        if (mode == Mode::first) {
            readHere(pending.data(), pending.size());
        } else if (!pending.empty()) {
            giveBlock(pending, pending.size());
        }
    }
    // A block before where the reading failed may hold an error that comes first in the table.
    while (!t.failed && taken < given) takeNext();
    const bool ended = endTable(t, reader, header, read, readError);
    take(here);  // the last record, which only the end of the table ends
    return ended;
}
