#include "export/pdb_writer.h"

#include <cstring>

#include "export/byte_writer.h"
#include "pdb/pdb_format.h"
#include "export/record_sizes.h"
#include "log/report.h"
#include "log/texts.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "store/route.h"

namespace {

// Visits every record after the directory in record order: each route, then each of its
// stations followed by that station's timetables and guides.
template <class Visit>
void forEachRecord(Visit visit) {
    for (uint16_t r = 0; Route* route = routeAt(r); ++r) {
        visit(*route);
        for (uint8_t s = 0; s < route->stationCount; ++s) {
            Station& station = route->stations[s];
            visit(station);
            for (uint8_t t = 0; t < station.timetableCount; ++t) visit(station.timetables[t]);
            for (uint8_t g = 0; g < station.guideCount; ++g) visit(station.guides[g]);
        }
    }
}

void putText(ByteWriter& w, const CountedString* s) {
    putU8(w, countedLength(s));
    putBytes(w, countedText(s), countedLength(s));
}

void putPicture(ByteWriter& w, const MonoImage* image) {
    putU16(w, image->size);
    putU16(w, image->width);
    putU16(w, image->height);
    putBytes(w, monoPixels(image), image->size);
}

// Records refer to each other by the low 16 bits of their numbers.
void putRecordNumber(ByteWriter& w, uint32_t recordIndex) {
    putU16(w, static_cast<uint16_t>(recordIndex));
}

void putHeader(ByteWriter& w, uint16_t recordCount) {
    uint8_t name[pdbNameBytes] = {};
    std::memcpy(name, pdbDatabaseName, sizeof pdbDatabaseName - 1);
    putBytes(w, name, sizeof name);
    putU16(w, pdbAttributes);
    putU16(w, pdbVersion);
    putU32(w, pdbFixedDate);
    putU32(w, pdbFixedDate);
    putU32(w, 0);  // last backup
    putU32(w, 0);  // modification number
    putU32(w, 0);  // application info
    putU32(w, 0);  // sort info
    putBytes(w, pdbType, 4);
    putBytes(w, pdbCreator, 4);
    putU32(w, 0);  // unique-ID seed
    putU32(w, 0);  // next record list
    putU16(w, recordCount);
}

void putEntry(ByteWriter& w, uint32_t offset, uint32_t number) {
    putU32(w, offset);
    putU8(w, pdbRecordAttributes);
    putU8(w, 0);
    putU16(w, static_cast<uint16_t>(number));
}

void putDirectory(ByteWriter& w) {
    putU16(w, registryCount());
    for (uint16_t r = 0; Route* route = routeAt(r); ++r) putRecordNumber(w, route->recordIndex);
}

void putBody(ByteWriter& w, const Route& route) {
    putText(w, route.name);
    putU16(w, route.stationCount);
    for (uint8_t s = 0; s < route.stationCount; ++s) {
        putRecordNumber(w, route.stations[s].recordIndex);
    }
    putPicture(w, route.map);
}

void putBody(ByteWriter& w, const Station& station) {
    putText(w, station.name);
    putU16(w, station.timetableCount);
    for (uint8_t t = 0; t < station.timetableCount; ++t) {
        putRecordNumber(w, station.timetables[t].recordIndex);
    }
    putU16(w, station.guideCount);
    for (uint8_t g = 0; g < station.guideCount; ++g) {
        putRecordNumber(w, station.guides[g].recordIndex);
    }
    putPicture(w, station.map);
}

void putBody(ByteWriter& w, const Timetable& timetable) {
    putText(w, timetable.name);
    putU8(w, timetable.hourCount);
    const Departure* departure = timetableDepartures(timetable);
    const char* note = timetableNotes(timetable);
    // An hour is formed in the writer's own buffer, in room for its most bytes: most of a
    // database is hours, and they are many small fields. The room is what the counts' types
    // allow, more than the 60 departures an hour the import keeps.
    constexpr size_t longestDeparture = 3 + 255;  // minute, note flag, note length and bytes
    static_assert(2 + 255 * longestDeparture <= writerRoomBytes,
                  "the writer hands out room for the longest hour");
    for (uint8_t h = 0; h < timetable.hourCount; ++h) {
        const TimetableHour& hour = timetable.hours[h];
        uint8_t* const run = roomFor(w);
        uint8_t* out = run;
        *out++ = hour.hour;
        *out++ = hour.departureCount;
        for (uint8_t e = 0; e < hour.departureCount; ++e, ++departure) {
            *out++ = departure->minute;
            *out++ = departure->noteLength > 0 ? 1 : 0;
            if (departure->noteLength > 0) {
                *out++ = departure->noteLength;
                std::memcpy(out, note, departure->noteLength);
                out += departure->noteLength;
                note += departure->noteLength;
            }
        }
        acceptBytes(w, static_cast<size_t>(out - run));
    }
}

void putBody(ByteWriter& w, const Guide& guide) {
    putText(w, guide.name);
    putPicture(w, guide.picture);
    putText(w, guide.text);
}

constexpr uint64_t largestFile = 0xFFFFFFFFu;  // record offsets are 32 bits

// Every record's size in record order, the directory's first, computed once before anything is
// written; the offsets come from them and every body is checked against its own. Returns the
// file's total size.
uint64_t computeSizes(uint32_t* sizes, uint32_t records) {
    uint32_t n = 0;
    sizes[n++] = directorySize();
    forEachRecord([&](const auto& record) { sizes[n++] = recordSize(record); });
    uint64_t total = pdbHeaderBytes + uint64_t{pdbEntryBytes} * records + pdbGapBytes;
    for (uint32_t i = 0; i < records; ++i) total += sizes[i];
    return total;
}

// Numbers every record, writes the whole file and closes it, leaving every record's size in
// `sizes` (room for `records`; null when it could not be had). False on any failed write, on a
// body that disagrees with its size, or when the file would pass what 32-bit offsets address.
bool writeDatabase(PlatformFile* file, uint32_t* sizes, uint32_t records) {
    ByteWriter* w = static_cast<ByteWriter*>(zeroAlloc(sizeof(ByteWriter)));
    const uint64_t total = w && sizes ? computeSizes(sizes, records) : 0;
    bool ok = w && sizes && total <= largestFile;
    if (ok) {
        startWriter(*w, file);
        putHeader(*w, static_cast<uint16_t>(records));
        uint32_t offset = pdbHeaderBytes + pdbEntryBytes * records + pdbGapBytes;
        putEntry(*w, offset, 0);
        offset += sizes[0];
        uint32_t number = 1;
        forEachRecord([&](auto& record) {
            record.recordIndex = number;
            putEntry(*w, offset, number);
            offset += sizes[number++];
        });
        putU16(*w, 0);

        uint64_t start = w->written;
        putDirectory(*w);
        bool sizesAgree = w->written - start == sizes[0];
        number = 1;
        forEachRecord([&](const auto& record) {
            start = w->written;
            putBody(*w, record);
            sizesAgree = sizesAgree && w->written - start == sizes[number++];
        });
        ok = flushWriter(*w) && sizesAgree && w->written == total;
    }
    ok = fileClose(file) && ok;
    zeroFree(w);
    return ok;
}

// Shows the outcome's notice and adds its row. A sink that runs out of memory throws; the file
// is as the outcome says either way, so the export stands and nothing thrown reaches the front
// end.
void noticeAndRow(const char* path, const char* notice, NoticeKind kind, const char* row) {
    try {
        showNotice(notice, kind);
        addLogRow(path, textExport, row);
    } catch (...) {
    }
}

// The information notice that the database was written, and the success row.
void tellExported(const char* path) {
    noticeAndRow(path, noticeExportDone, NoticeKind::information, textSuccess);
}

// The warning notice saying why no database was written, and its row.
void warnNotExported(const char* path, const char* notice, const char* row) {
    noticeAndRow(path, notice, NoticeKind::warning, row);
}

// A row for every record the handheld cannot hold, by the record's own name, then one warning.
// The database is written all the same: newer handhelds take such records.
void tellRecordsTooLarge(const uint32_t* sizes) {
    try {
        uint32_t number = 1;
        bool any = false;
        forEachRecord([&](const auto& record) {
            if (sizes[number++] <= pdbLargestHandheldRecord) return;
            addLogRow(countedText(record.name), textExport, textRecordTooLargeRow);
            any = true;
        });
        if (any) showNotice(noticeRecordsTooLarge, NoticeKind::warning);
    } catch (...) {
    }
}

// Forms folder + separator + name into a new block; the separator goes in even when the folder
// already ends with one. Null when memory runs out.
char* joinPath(const char* folder, const char* name) {
    size_t folderLength = std::strlen(folder), nameLength = std::strlen(name);
    char* path = static_cast<char*>(zeroAlloc(folderLength + 1 + nameLength + 1));
    if (!path) return nullptr;
    std::memcpy(path, folder, folderLength);
    path[folderLength] = pathSeparator;
    std::memcpy(path + folderLength + 1, name, nameLength);
    return path;
}

// The database's temporary file beside `path`, once what killed runs left in `folder` is gone.
PlatformFile* createTemporary(const char* folder, const char* path, char* temporary,
                              size_t temporarySize, bool* outOfMemory) {
    folderRemoveLeftovers(folder);
    return fileCreateTemporary(path, temporary, temporarySize, true, outOfMemory);
}

}  // namespace

bool exportDatabase(const char* folder) {
    char* path = joinPath(folder, pdbFileName);
    const size_t temporarySize = path ? std::strlen(path) + temporaryPathExtra : 0;
    char* temporary = path ? static_cast<char*>(zeroAlloc(temporarySize)) : nullptr;
    bool ok = false;
    bool createOutOfMemory = false;
    if (!path || !temporary) {
        warnNotExported(path ? path : folder, noticeCannotCreate, textExportCannotCreateRow);
    } else if (std::strlen(path) + 1 > maxPathBytes) {
        warnNotExported(path, noticeCannotCreate, textExportCannotCreateRow);
    } else if (registryCount() == 0) {
        warnNotExported(path, noticeExportEmpty, textExportEmptyRow);
    } else if (totalRecordCount() + 1 > pdbMaxRecords) {
        warnNotExported(path, noticeTooManyRecords, textExportTooManyRow);
    } else if (PlatformFile* file =
                   createTemporary(folder, path, temporary, temporarySize, &createOutOfMemory)) {
        const uint32_t records = totalRecordCount() + 1u;  // checked above to fit 16 bits
        uint32_t* sizes = static_cast<uint32_t*>(zeroAlloc(records * sizeof(uint32_t)));
        // The old database stays in place until the new one is complete on disk.
        if (!writeDatabase(file, sizes, records)) {
            fileRemove(temporary);
            warnNotExported(path, noticeWriteFailed, textExportWriteFailedRow);
        } else if (!fileReplace(temporary, path)) {
            // A folder, a read-only or a locked file holds the name: the database cannot be
            // created there, as when the name itself could not be opened.
            fileRemove(temporary);
            warnNotExported(path, noticeCannotCreate, textExportCannotCreateRow);
        } else {
            ok = true;
            tellRecordsTooLarge(sizes);
            tellExported(path);
        }
        zeroFree(sizes);
    } else {
        // The file may have been created before memory for its handle ran out.
        if (createOutOfMemory) fileRemove(temporary);
        warnNotExported(path, noticeCannotCreate, textExportCannotCreateRow);
    }
    zeroFree(path);
    zeroFree(temporary);
    return ok;
}
