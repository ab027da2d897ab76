/*
 * Parses a database's bytes into a tree whose texts, hours and pictures point into those same
 * bytes. The record list is checked first and gives each record its extent; then the walk goes
 * depth first from the directory in record 0 to routes, their stations, and each station's
 * timetables and guides. One Reader runs through the whole walk, noting which records were opened
 * and in what order, and the first malformed record ends it with one error line. Differences in
 * the container that lose no route data are gathered last, as losses rather than errors.
 */
#include "pdb/database_tree.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "bytes/byte_reader.h"
#include "log/language.h"
#include "pdb/pdb_format.h"
#include "store/route.h"

namespace {

// The file stores only offsets; a size is the distance to the next record's offset, or to the end
// of the file for the last one.
struct Record {
    uint32_t offset, size;
};

struct Reader {
    const uint8_t* data;
    size_t fileSize;
    std::vector<Record> records;
    // One flag per record, set on opening; those still false after the walk belong to no route.
    std::vector<bool> visited;
    std::string* error;
    uint32_t nextInOrder;  // the record the converter would write next
    bool outOfOrder;
};

// The result is false in every case, so a caller can return the call itself.
bool fail(Reader& r, uint32_t number, const std::string& what) {
    *r.error = fillMessage(tr("record {1}: {2}"), {std::to_string(number), what});
    return false;
}

// Opens record `number` for reading once; a second reference to the same record is malformed.
bool openRecord(Reader& r, uint32_t number, ByteCursor& c) {
    if (number >= r.records.size()) return fail(r, number, tr("no such record"));
    if (r.visited[number]) return fail(r, number, tr("referenced twice"));
    r.visited[number] = true;
    // nextInOrder counts openings, so records opened as 0, 2, 1 are compared with 0, 1, 2 and the
    // 2 sets the flag. Nothing clears it again, and the walk goes on, since order alone makes no
    // record malformed.
    if (number != r.nextInOrder) r.outOfOrder = true;
    ++r.nextInOrder;
    const Record& record = r.records[number];
    // readRecordList has established this for every record. The sum is taken in 64 bits because
    // offset plus size could wrap in 32.
    assert(record.size > 0 && record.offset + uint64_t{record.size} <= r.fileSize);
    // The cursor sees this record's bytes alone, so a field that runs over its end fails instead
    // of reading into the next record.
    c = ByteCursor{ByteReader{r.data + record.offset, record.size}, 0, true};
    return true;
}

bool closeRecord(Reader& r, uint32_t number, const ByteCursor& c, const char* kind) {
    // The readers take fields without testing each one; a field cut off shows up here as a cleared
    // ok. It is tested before the position, which means nothing after a failed take.
    if (!c.ok)
        return fail(r, number, fillMessage(tr("{1} runs past the end of the record"), {tr(kind)}));
    if (c.pos != c.bytes.size)
        return fail(r, number, fillMessage(tr("{1} leaves bytes over"), {tr(kind)}));
    return true;
}

// One length byte and then the text, so at most 255 bytes and no terminating zero. A text cut off
// becomes an empty one with a non-null pointer, and closeRecord reports the record.
TextRef takeText(ByteCursor& c) {
    const uint8_t length = takeU8(c);
    const uint8_t* bytes = takeBytes(c, length);
    if (!bytes) return TextRef{"", 0};
    return TextRef{reinterpret_cast<const char*>(bytes), length};
}

// A picture's size, width and height, and its bits once the size is known to be the one its
// width and height take: the converter writes no other, and a size that disagrees would have a
// BMP made for the width and height, whatever the bytes (65,535 x 65,535 takes 512 MiB). False,
// naming the record, for such a picture; a picture cut off is left to the record's end check.
bool takePicture(Reader& r, ByteCursor& c, uint32_t number, const char* kind,
                 StoredPicture& picture) {
    // The kind stays untranslated here because pictureFileName builds the file name from it; tr is
    // applied only for the message.
    picture = StoredPicture{number, kind, 0, 0, 0, nullptr};
    picture.size = takeU16BE(c);
    picture.width = takeU16BE(c);
    picture.height = takeU16BE(c);
    // For 160x160 a row takes 20 bytes and the picture 3200. A picture with no width or no height
    // must have size 0.
    const uint64_t takes = monoRowBytes(picture.width) * picture.height;
    if (c.ok && takes != picture.size) {
        return fail(
            r, number,
            fillMessage(tr("the {1}'s picture of {2}x{3} holds {4} bytes where it takes {5}"),
                        {tr(kind), std::to_string(picture.width), std::to_string(picture.height),
                         std::to_string(picture.size), std::to_string(takes)}));
    }
    // True is returned even when the bits are cut off, so a caller must still reach closeRecord
    // before relying on them.
    picture.bits = takeBytes(c, picture.size);
    return true;
}

// A count of record numbers and the numbers; false, naming the record, when the count is more
// than the bytes left in the record hold, before anything is made for them.
bool takeNumbers(Reader& r, ByteCursor& c, uint32_t number, const char* kind,
                 std::vector<uint16_t>& numbers) {
    const uint16_t count = takeU16BE(c);
    // A count of 3 needs 6 bytes left. The subtraction relies on the position lying within the
    // record, which holds while ok is set.
    if (!c.ok || c.bytes.size - c.pos < size_t{count} * 2) {
        return fail(r, number, fillMessage(tr("{1} runs past the end of the record"), {tr(kind)}));
    }
    // At most 65,535 numbers. Whether each names an existing record is left to openRecord.
    numbers.resize(count);
    for (uint16_t& n : numbers) n = takeU16BE(c);
    assert(c.ok);
    return true;
}

// The bytes the hours take from `start` of a record of `size` bytes: per hour its number and
// departure count, per departure its minute and note flag, per flagged note its length and
// bytes. Walked by offsets checked against the record's size (the hours are most of a
// database); false when they run past its end.
bool measureHours(const uint8_t* record, size_t size, size_t start, uint8_t hours, size_t* end) {
    // The offset stays at or below the size, so size - at cannot wrap; each step is compared with
    // what is left before it is taken. An hour with departures 05 and 25, the second with a 4-byte
    // note, takes 2 + 2 + 2 + 1 + 4 = 11 bytes.
    size_t at = start;
    for (uint8_t h = 0; h < hours; ++h) {
        if (size - at < 2) return false;
        const uint8_t entries = record[at + 1];
        at += 2;
        for (uint8_t e = 0; e < entries; ++e) {
            if (size - at < 2) return false;
            const bool noted = record[at + 1] != 0;
            at += 2;
            if (!noted) continue;
            // The first test makes the length byte readable and keeps the second subtraction from
            // wrapping, so their order matters.
            if (size - at < 1 || size - at - 1 < record[at]) return false;
            at += 1 + size_t{record[at]};
        }
    }
    *end = at;
    return true;
}

bool readTimetable(Reader& r, uint32_t number, TimetableNode& out) {
    ByteCursor c;
    if (!openRecord(r, number, c)) return false;
    out.record = number;
    out.name = takeText(c);
    out.hourCount = takeU8(c);
    const size_t start = c.pos;
    // measureHours sets the end only on success. For a record cut off it stays at the start,
    // leaving the hours empty until closeRecord refuses the record.
    size_t end = start;
    if (c.ok && !measureHours(c.bytes.data, c.bytes.size, start, out.hourCount, &end)) {
        c.ok = false;
    }
    assert(end >= start && end <= c.bytes.size);
    // Moving the cursor past the measured hours lets closeRecord find any bytes left after them.
    c.pos = end;
    out.hours = c.bytes.data + start;
    out.hoursBytes = end - start;
    return closeRecord(r, number, c, N_("timetable"));
}

bool readGuide(Reader& r, uint32_t number, GuideNode& out) {
    ByteCursor c;
    if (!openRecord(r, number, c)) return false;
    out.record = number;
    out.name = takeText(c);
    if (!takePicture(r, c, number, N_("guide"), out.picture)) return false;
    out.text = takeText(c);
    return closeRecord(r, number, c, N_("guide"));
}

bool readStation(Reader& r, uint32_t number, StationNode& out) {
    ByteCursor c;
    if (!openRecord(r, number, c)) return false;
    out.record = number;
    out.name = takeText(c);
    std::vector<uint16_t> timetables, guides;
    if (!takeNumbers(r, c, number, N_("station"), timetables) ||
        !takeNumbers(r, c, number, N_("station"), guides) ||
        !takePicture(r, c, number, N_("station"), out.map)) {
        return false;
    }
    // The station's own record is finished before its children are opened, so a fault in it is
    // reported first and the openings follow the converter's order: station, timetables, guides.
    if (!closeRecord(r, number, c, N_("station"))) return false;
    out.timetables.resize(timetables.size());
    for (size_t t = 0; t < timetables.size(); ++t) {
        if (!readTimetable(r, timetables[t], out.timetables[t])) return false;
    }
    out.guides.resize(guides.size());
    for (size_t g = 0; g < guides.size(); ++g) {
        if (!readGuide(r, guides[g], out.guides[g])) return false;
    }
    return true;
}

bool readRoute(Reader& r, uint32_t number, RouteNode& out) {
    ByteCursor c;
    if (!openRecord(r, number, c)) return false;
    out.record = number;
    out.name = takeText(c);
    std::vector<uint16_t> stations;
    if (!takeNumbers(r, c, number, N_("route"), stations) ||
        !takePicture(r, c, number, N_("route"), out.map)) {
        return false;
    }
    if (!closeRecord(r, number, c, N_("route"))) return false;
    out.stations.resize(stations.size());
    for (size_t s = 0; s < stations.size(); ++s) {
        // A station listed under two routes, or a list that names record 0, fails in openRecord as
        // referenced twice, so no record is parsed more than once.
        if (!readStation(r, stations[s], out.stations[s])) return false;
    }
    return true;
}

bool readRecordList(Reader& r, const ByteReader& file) {
    uint16_t count = 0;
    if (!canRead(file, 0, pdbHeaderBytes))
        return fail(r, 0, tr("the file is shorter than a header"));
    // Offsets are 32 bits, and the cast of the file's size below relies on this limit.
    if (file.size > 0xFFFFFFFFu)
        return fail(r, 0, tr("the file is larger than offsets can address"));
    if (std::memcmp(file.data + 60, pdbType, 4) != 0 ||
        std::memcmp(file.data + 64, pdbCreator, 4) != 0) {
        *r.error = tr("not a database of this program (type and creator are not Data/STVR)");
        return false;
    }
    readU16BE(file, 76, &count);
    // The walk starts at record 0, so at least one record must exist.
    if (count == 0) return fail(r, 0, tr("the database has no directory record"));
    if (!canRead(file, pdbHeaderBytes, size_t{count} * pdbEntryBytes)) {
        return fail(r, 0, tr("the record list runs past the end of the file"));
    }
    const size_t listEnd = pdbHeaderBytes + size_t{count} * pdbEntryBytes;
    r.records.resize(count);
    r.visited.assign(count, false);
    // All offsets are loaded before any size is worked out, because each size needs the following
    // offset.
    for (uint16_t i = 0; i < count; ++i) {
        readU32BE(file, pdbHeaderBytes + size_t{i} * pdbEntryBytes, &r.records[i].offset);
    }
    for (uint16_t i = 0; i < count; ++i) {
        // With two records the list ends at 78 + 16 = 94; offsets 96 and 100 in a file of 110
        // bytes give sizes 4 and 10. Equal offsets are refused, so no record is empty. A gap of
        // another length is accepted here and becomes a loss in checkContainer.
        const uint32_t start = r.records[i].offset;
        const uint32_t end =
            i + 1 < count ? r.records[i + 1].offset : static_cast<uint32_t>(file.size);
        if (start < listEnd || start >= file.size) return fail(r, i, tr("offset outside the file"));
        if (end <= start || end > file.size) return fail(r, i, tr("offsets do not increase"));
        r.records[i].size = end - start;
    }
    return true;
}

// The header, record list and gap as the converter writes them for `count` records, given the
// offsets the file has: whatever else the file holds there is not said by any route file.
void checkContainer(const ByteReader& file, const Reader& r, std::vector<std::string>& losses) {
    // Starting from zeros makes every field not set below, and the rest of the name, expected to
    // be zero.
    uint8_t header[pdbHeaderBytes] = {};
    std::memcpy(header, pdbDatabaseName, sizeof pdbDatabaseName - 1);
    const auto put16 = [&](size_t at, uint32_t v) {
        header[at] = static_cast<uint8_t>(v >> 8);
        header[at + 1] = static_cast<uint8_t>(v);
    };
    // High byte first: 0x06D144AE is laid down as 06 D1 44 AE.
    const auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v >> 16);
        put16(at + 2, v & 0xFFFF);
    };
    put16(32, pdbAttributes);
    put16(34, pdbVersion);
    put32(36, pdbFixedDate);
    put32(40, pdbFixedDate);
    std::memcpy(header + 60, pdbType, 4);
    std::memcpy(header + 64, pdbCreator, 4);
    put16(76, static_cast<uint32_t>(r.records.size()));
    if (std::memcmp(header, file.data, pdbHeaderBytes) != 0) {
        losses.push_back(
            tr("the database's header (name, attributes, dates or other fields) differs from the "
               "one the converter writes"));
    }
    bool entriesDiffer = false;
    for (size_t i = 0; i < r.records.size(); ++i) {
        // After the 4-byte offset come the attributes and a three-byte number equal to the
        // record's index: record 258 has 0, 1, 2.
        const uint8_t* entry = file.data + pdbHeaderBytes + i * pdbEntryBytes;
        entriesDiffer = entriesDiffer || entry[4] != pdbRecordAttributes || entry[5] != 0 ||
                        entry[6] != static_cast<uint8_t>(i >> 8) ||
                        entry[7] != static_cast<uint8_t>(i);
    }
    if (entriesDiffer) {
        losses.push_back(
            tr("the record list's attributes or unique numbers differ from the ones the converter "
               "writes"));
    }
    const size_t listEnd = pdbHeaderBytes + r.records.size() * pdbEntryBytes;
    const size_t first = r.records[0].offset;
    // The position is compared first: only when the first record starts right after the gap are
    // both gap bytes known to lie inside the file.
    if (first != listEnd + pdbGapBytes || file.data[listEnd] != 0 || file.data[listEnd + 1] != 0) {
        losses.push_back(
            tr("the bytes between the record list and the first record differ from the two zero "
               "bytes the converter writes"));
    }
    if (r.outOfOrder) {
        losses.push_back(
            tr("the records are not in the order the converter writes them (each route, then "
               "each of its stations followed by its timetables and guides)"));
    }
    // A record skipped in the middle can give both this loss and the one about order: with 0, 1
    // and 3 opened, 3 comes where 2 was expected.
    size_t unused = 0;
    for (bool seen : r.visited) unused += seen ? 0 : 1;
    if (unused > 0) {
        losses.push_back(
            fillMessage(tr("{1} records are part of no route; the route files leave them out"),
                        {std::to_string(unused)}));
    }
}

}  // namespace

// On false the tree may hold routes filled only in part, so it is usable only after true.
bool readDatabaseTree(const uint8_t* data, size_t size, DatabaseTree& tree, std::string& error) {
    tree.routes.clear();
    tree.containerLosses.clear();
    error.clear();
    Reader r{data, size, {}, {}, &error, 0, false};
    const ByteReader file{data, size};
    if (!readRecordList(r, file)) return false;
    ByteCursor c;
    // This cannot fail, as record 0 exists and nothing has been opened yet. The call stands
    // outside the assert so that it still runs where asserts are compiled out.
    const bool opened = openRecord(r, 0, c);
    assert(opened);
    (void)opened;
    std::vector<uint16_t> routes;
    if (!takeNumbers(r, c, 0, N_("directory"), routes)) return false;
    if (!closeRecord(r, 0, c, N_("directory"))) return false;
    tree.routes.resize(routes.size());
    for (size_t i = 0; i < routes.size(); ++i) {
        if (!readRoute(r, routes[i], tree.routes[i])) return false;
    }
    // This has to follow the whole walk, since visited and outOfOrder are complete only then.
    checkContainer(file, r, tree.containerLosses);
    return true;
}
