/*
 * Turns a database image in memory into an indented tree of text, going down from the directory
 * through routes and stations to timetables and guides. readRecordList runs first, because the
 * rest relies on the record bounds it has checked. Each describe function then keeps one order:
 * openRecord sets a cursor, the take functions read the fields, closeRecord confirms they used the
 * record exactly, and only then are its lines printed and its children visited. The first failure
 * sets the shared error and returns false all the way up, leaving the lines already printed in the
 * output.
 */
#include "export/pdb_reader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bytes/byte_reader.h"
#include "export/pdb_format.h"
#include "platform/text.h"
#include "store/route.h"

namespace {

// The file stores no sizes: `size` is the distance to the next record's offset, or to the end of
// the file for the last record.
struct Record {
    uint32_t offset, size;
};

// State of one describeDatabase call. `records` and `visited` are indexed by record number and
// have the same length; the pointers are the caller's and are not freed here.
struct Database {
    const uint8_t* data;
    std::vector<Record> records;
    std::vector<bool> visited;
    std::string* out;
    std::string* error;
    PictureListing* listing;  // null: pictures are only described
};

// Reads the fields of one record in order, each checked against the record's end.
using Cursor = ByteCursor;

uint16_t takeU16(Cursor& c) {
    return takeU16BE(c);
}

const char* takeChars(Cursor& c, size_t n) {
    return reinterpret_cast<const char*>(takeBytes(c, n));
}

// One length byte, then that many bytes, so at most 255. Missing bytes give an empty string here;
// the record itself is judged in closeRecord.
std::string takeText(Cursor& c) {
    uint8_t length = takeU8(c);
    const char* text = takeChars(c, length);
    if (!text) return std::string();
    return utf8Text<std::string>(text, length);
}

// "160x160, 3200 bytes", and with a listing the picture's file or why it has none.
std::string takePicture(Database& db, Cursor& c, uint32_t number, const char* kind) {
    // The initializers run from left to right, so this reads size, width and height in the order
    // they are stored.
    uint16_t size = takeU16(c), width = takeU16(c), height = takeU16(c);
    const uint8_t* bits = takeBytes(c, size);
    char line[64];
    std::snprintf(line, sizeof line, "%ux%u, %u bytes", unsigned{width}, unsigned{height},
                  unsigned{size});
    std::string text = line;
    if (!db.listing || !bits || width == 0 || height == 0) return text;
    StoredPicture picture{number, kind, width, height, size, bits};
    // The size must match exactly: 160x160 with 3200 bytes passes only if a row takes 20. A
    // mismatch is counted and described but does not make the record malformed.
    if (size != monoRowBytes(width) * height) {
        ++db.listing->mismatched;
        return text + ", no file: the bytes do not match the width and height";
    }
    // Added before closeRecord has judged the record, so after a failed run the listing may hold a
    // picture of the malformed record.
    db.listing->pictures.push_back(picture);
    return text + ", file " + db.listing->shownFolder + pictureFileName(picture);
}

void line(Database& db, int depth, const std::string& text) {
    db.out->append(static_cast<size_t>(depth) * 2, ' ');
    db.out->append(text);
    db.out->push_back('\n');
}

// Returns false in every case, so a caller can report and leave in one statement.
bool fail(Database& db, uint32_t number, const char* what) {
    char message[160];
    std::snprintf(message, sizeof message, "record %u: %s", number, what);
    *db.error = message;
    return false;
}

// Opens record `number` for reading once; a second reference to the same record is malformed.
bool openRecord(Database& db, uint32_t number, Cursor& c) {
    // Record 0 is marked when the directory is opened, so a list that names record 0 fails here
    // too. One visit per record also bounds the work, however often the lists repeat a number.
    if (number >= db.records.size()) return fail(db, number, "no such record");
    if (db.visited[number]) return fail(db, number, "referenced twice");
    db.visited[number] = true;
    const Record& r = db.records[number];
    c = Cursor{ByteReader{db.data + r.offset, r.size}, 0, true};
    return true;
}

// Both directions count: fields that need more than the record has fail, and so do fields that
// take 10 bytes of a 12-byte record.
bool closeRecord(Database& db, uint32_t number, const Cursor& c, const char* kind) {
    char what[64];
    if (!c.ok) {
        std::snprintf(what, sizeof what, "%s runs past the end of the record", kind);
        return fail(db, number, what);
    }
    if (c.pos != c.bytes.size) {
        std::snprintf(what, sizeof what, "%s leaves bytes over", kind);
        return fail(db, number, what);
    }
    return true;
}

// The count is not trusted for reserving memory: the loop ends at the first failed read. The
// number pushed by that read is never followed, as closeRecord rejects the record first.
std::vector<uint16_t> takeNumbers(Cursor& c) {
    uint16_t count = takeU16(c);
    std::vector<uint16_t> numbers;
    for (uint16_t i = 0; i < count && c.ok; ++i) numbers.push_back(takeU16(c));
    return numbers;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool describeTimetable(Database& db, uint32_t number, int depth) {
    Cursor c;
    if (!openRecord(db, number, c)) return false;
    std::string name = takeText(c);
    uint8_t hours = takeU8(c);
    // Held back until closeRecord passes, so a malformed timetable prints nothing of its own.
    std::vector<std::string> lines;
    for (uint8_t h = 0; h < hours && c.ok; ++h) {
        char head[16];
        uint8_t hour = takeU8(c), entries = takeU8(c);
        std::snprintf(head, sizeof head, "%02u:", unsigned{hour});
        std::string text = head;
        // Each entry is a minute, a flag and, if the flag is not 0, a note. Bytes 8, 2, 5, 0, 30,
        // 1, 3, "ABC" give "08: 05 30(ABC)".
        for (uint8_t e = 0; e < entries && c.ok; ++e) {
            char minute[8];
            std::snprintf(minute, sizeof minute, " %02u", unsigned{takeU8(c)});
            text += minute;
            if (takeU8(c)) text += "(" + takeText(c) + ")";
        }
        lines.push_back(text);
    }
    if (!closeRecord(db, number, c, "timetable")) return false;
    line(db, depth, "timetable " + std::to_string(number) + " " + quoted(name));
    for (const std::string& l : lines) line(db, depth + 1, l);
    return true;
}

bool describeGuide(Database& db, uint32_t number, int depth) {
    Cursor c;
    if (!openRecord(db, number, c)) return false;
    std::string name = takeText(c);
    std::string picture = takePicture(db, c, number, "guide");
    std::string text = takeText(c);
    if (!closeRecord(db, number, c, "guide")) return false;
    line(db, depth,
         "guide " + std::to_string(number) + " " + quoted(name) + ", picture " + picture);
    line(db, depth + 1, "text " + quoted(text));
    return true;
}

bool describeStation(Database& db, uint32_t number, int depth) {
    Cursor c;
    if (!openRecord(db, number, c)) return false;
    std::string name = takeText(c);
    std::vector<uint16_t> timetables = takeNumbers(c);
    std::vector<uint16_t> guides = takeNumbers(c);
    std::string map = takePicture(db, c, number, "station");
    if (!closeRecord(db, number, c, "station")) return false;
    line(db, depth, "station " + std::to_string(number) + " " + quoted(name) + ", map " + map);
    // Children follow in the order the station lists them, whatever their record numbers.
    for (uint16_t t : timetables) {
        if (!describeTimetable(db, t, depth + 1)) return false;
    }
    for (uint16_t g : guides) {
        if (!describeGuide(db, g, depth + 1)) return false;
    }
    return true;
}

bool describeRoute(Database& db, uint32_t number) {
    Cursor c;
    if (!openRecord(db, number, c)) return false;
    std::string name = takeText(c);
    std::vector<uint16_t> stations = takeNumbers(c);
    std::string map = takePicture(db, c, number, "route");
    if (!closeRecord(db, number, c, "route")) return false;
    line(db, 0, "route " + std::to_string(number) + " " + quoted(name) + ", map " + map);
    for (uint16_t s : stations) {
        if (!describeStation(db, s, 1)) return false;
    }
    return true;
}

bool readRecordList(Database& db, const ByteReader& file, std::string& header) {
    uint16_t count = 0;
    // Must come first: the fixed positions read below lie in the header.
    if (!canRead(file, 0, pdbHeaderBytes)) return fail(db, 0, "the file is shorter than a header");
    // Keeps the cast of the file size to 32 bits below from losing anything.
    if (file.size > 0xFFFFFFFFu) return fail(db, 0, "the file is larger than offsets can address");
    if (std::memcmp(file.data + 60, pdbType, 4) != 0 ||
        std::memcmp(file.data + 64, pdbCreator, 4) != 0) {
        *db.error = "not a database of this program (type and creator are not Data/STVR)";
        return false;
    }
    readU16BE(file, 76, &count);
    if (count == 0) return fail(db, 0, "the database has no directory record");
    if (!canRead(file, pdbHeaderBytes, size_t{count} * pdbEntryBytes)) {
        return fail(db, 0, "the record list runs past the end of the file");
    }
    const size_t listEnd = pdbHeaderBytes + size_t{count} * pdbEntryBytes;
    db.records.resize(count);
    db.visited.assign(count, false);
    for (uint16_t i = 0; i < count; ++i) {
        readU32BE(file, pdbHeaderBytes + size_t{i} * pdbEntryBytes, &db.records[i].offset);
    }
    // A second pass, since each end is the next record's offset. Offsets 1000 and 1040 in a file
    // of 1100 bytes give sizes 40 and 60. Empty records are refused, and a gap between the list
    // and the first record is allowed.
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t start = db.records[i].offset;
        uint32_t end = i + 1 < count ? db.records[i + 1].offset : static_cast<uint32_t>(file.size);
        if (start < listEnd || start >= file.size) return fail(db, i, "offset outside the file");
        if (end <= start || end > file.size) return fail(db, i, "offsets do not increase");
        db.records[i].size = end - start;
    }
    // One byte more than the field, so a name that fills it still ends in a zero.
    char name[pdbNameBytes + 1] = {};
    std::memcpy(name, file.data, pdbNameBytes);
    header = std::string("database ") + quoted(name) + ", type Data, creator STVR, " +
             std::to_string(count) + " records";
    return true;
}

}  // namespace

// Record 12 of kind "route" gives "0012-route.png"; numbers above 9999 simply take more digits.
std::string pictureFileName(const StoredPicture& picture) {
    char name[32];
    std::snprintf(name, sizeof name, "%04u-%s.png", unsigned{picture.record}, picture.kind);
    return name;
}

bool describeDatabase(const uint8_t* data, size_t size, std::string& out, std::string& error,
                      PictureListing* listing) {
    out.clear();
    error.clear();
    if (listing) {
        listing->pictures.clear();
        listing->mismatched = 0;
    }
    Database db{data, {}, {}, &out, &error, listing};
    ByteReader file{data, size};
    std::string header;
    if (!readRecordList(db, file, header)) return false;
    line(db, 0, header);

    Cursor c;
    // Cannot fail: readRecordList has refused an empty list, and nothing has been visited yet.
    openRecord(db, 0, c);
    std::vector<uint16_t> routes = takeNumbers(c);
    if (!closeRecord(db, 0, c, "directory")) return false;
    for (uint16_t r : routes) {
        if (!describeRoute(db, r)) return false;
    }
    return true;
}
