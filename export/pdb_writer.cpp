#include "export/pdb_writer.h"

#include <cstring>

#include "export/byte_writer.h"
#include "export/pdb_format.h"
#include "log/report.h"
#include "log/texts.h"
#include "platform/platform.h"
#include "store/route.h"

namespace {

uint32_t textSize(const CountedString* s) { return 1u + countedLength(s); }
uint32_t pictureSize(const MonoImage* image) { return 6u + image->size; }
uint8_t noteLength(const TimeEntry& entry) {
    return static_cast<uint8_t>(strnlen(entry.note, sizeof entry.note));
}

uint32_t directorySize() { return 2u + 2u * registryCount(); }

uint32_t routeSize(const Route& route) {
    return textSize(route.name) + 2 + 2u * route.stationCount + pictureSize(route.map);
}

uint32_t stationSize(const Station& station) {
    return textSize(station.name) + 2 + 2u * station.timetableCount + 2 + 2u * station.guideCount +
           pictureSize(station.map);
}

uint32_t timetableSize(const Timetable& timetable) {
    uint32_t size = textSize(timetable.name) + 1;
    for (uint8_t h = 0; h < timetable.hourCount; ++h) {
        const HourSlot& slot = timetable.hours[h];
        size += 2;
        for (uint8_t e = 0; e < slot.entryCount; ++e) {
            const TimeEntry& entry = slot.entries[e];
            size += 2;
            if (entry.hasNote) size += 1u + noteLength(entry);
        }
    }
    return size;
}

uint32_t guideSize(const Guide& guide) {
    return textSize(guide.name) + pictureSize(guide.picture) + textSize(guide.text);
}

// Visits every record after the directory in record order, with its size.
template <class Visit>
void forEachRecord(Visit visit) {
    for (uint16_t r = 0; Route* route = routeAt(r); ++r) {
        visit(route->recordIndex, routeSize(*route));
        for (uint8_t s = 0; s < route->stationCount; ++s) {
            Station& station = route->stations[s];
            visit(station.recordIndex, stationSize(station));
            for (uint8_t t = 0; t < station.timetableCount; ++t) {
                visit(station.timetables[t].recordIndex, timetableSize(station.timetables[t]));
            }
            for (uint8_t g = 0; g < station.guideCount; ++g) {
                visit(station.guides[g].recordIndex, guideSize(station.guides[g]));
            }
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

// Each body is checked against the size its record-list entry promised.
bool putRecords(ByteWriter& w) {
    bool sizesAgree = true;
    auto check = [&](uint64_t start, uint32_t size) {
        if (w.written - start != size) sizesAgree = false;
    };
    uint64_t start = w.written;
    putU16(w, registryCount());
    for (uint16_t r = 0; Route* route = routeAt(r); ++r) putRecordNumber(w, route->recordIndex);
    check(start, directorySize());

    for (uint16_t r = 0; Route* route = routeAt(r); ++r) {
        start = w.written;
        putText(w, route->name);
        putU16(w, route->stationCount);
        for (uint8_t s = 0; s < route->stationCount; ++s) {
            putRecordNumber(w, route->stations[s].recordIndex);
        }
        putPicture(w, route->map);
        check(start, routeSize(*route));

        for (uint8_t s = 0; s < route->stationCount; ++s) {
            const Station& station = route->stations[s];
            start = w.written;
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
            check(start, stationSize(station));

            for (uint8_t t = 0; t < station.timetableCount; ++t) {
                const Timetable& timetable = station.timetables[t];
                start = w.written;
                putText(w, timetable.name);
                putU8(w, timetable.hourCount);
                for (uint8_t h = 0; h < timetable.hourCount; ++h) {
                    const HourSlot& slot = timetable.hours[h];
                    putU8(w, slot.hour);
                    putU8(w, slot.entryCount);
                    for (uint8_t e = 0; e < slot.entryCount; ++e) {
                        const TimeEntry& entry = slot.entries[e];
                        putU8(w, entry.minute);
                        putU8(w, entry.hasNote);
                        if (entry.hasNote) {
                            putU8(w, noteLength(entry));
                            putBytes(w, entry.note, noteLength(entry));
                        }
                    }
                }
                check(start, timetableSize(timetable));
            }
            for (uint8_t g = 0; g < station.guideCount; ++g) {
                const Guide& guide = station.guides[g];
                start = w.written;
                putText(w, guide.name);
                putPicture(w, guide.picture);
                putText(w, guide.text);
                check(start, guideSize(guide));
            }
        }
    }
    return sizesAgree;
}

// Numbers every record, writes the whole file and closes it. False on any failed write, on a
// size that disagrees with what was written, or when the file would pass 4 GiB (its offsets are
// 32 bits).
bool writeDatabase(PlatformFile* file) {
    ByteWriter* w = static_cast<ByteWriter*>(zeroAlloc(sizeof(ByteWriter)));
    if (!w) {
        fileClose(file);
        return false;
    }
    startWriter(*w, file);

    const uint32_t records = totalRecordCount() + 1u;
    uint64_t total = pdbHeaderBytes + uint64_t{pdbEntryBytes} * records + pdbGapBytes +
                     directorySize();
    forEachRecord([&](uint32_t&, uint32_t size) { total += size; });
    bool ok = total <= 0xFFFFFFFFu;

    if (ok) {
        putHeader(*w, static_cast<uint16_t>(records));
        uint32_t offset = pdbHeaderBytes + pdbEntryBytes * records + pdbGapBytes;
        putEntry(*w, offset, 0);
        offset += directorySize();
        uint32_t number = 1;
        forEachRecord([&](uint32_t& recordIndex, uint32_t size) {
            recordIndex = number;
            putEntry(*w, offset, number++);
            offset += size;
        });
        putU16(*w, 0);
        ok = putRecords(*w) && w->written == total && offset == total;
    }
    ok = flushWriter(*w) && ok;
    ok = fileClose(file) && ok;
    zeroFree(w);
    return ok;
}

// Tells the outcome. A sink that runs out of memory throws; the file is as the outcome says
// either way, so the export stands and nothing thrown reaches the front end.
void tell(const char* path, const char* notice, NoticeKind kind, const char* row) {
    try {
        showNotice(notice, kind);
        addLogRow(path, textExport, row);
    } catch (...) {
    }
}

void report(const char* path, const char* notice, const char* row) {
    tell(path, notice, NoticeKind::warning, row);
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

}  // namespace

bool exportDatabase(const char* folder) {
    char* path = joinPath(folder, pdbFileName);
    char* temporary = joinPath(folder, pdbTemporaryName);
    bool ok = false;
    if (!path || !temporary) {
        report(path ? path : folder, noticeCannotCreate, textExportCannotCreateRow);
    } else if (std::strlen(path) + 1 > maxPathBytes) {
        report(path, noticeCannotCreate, textExportCannotCreateRow);
    } else if (registryCount() == 0) {
        report(path, noticeExportEmpty, textExportEmptyRow);
    } else if (totalRecordCountWide() + 1 > pdbMaxRecords) {
        report(path, noticeTooManyRecords, textExportTooManyRow);
    } else if (PlatformFile* file = fileCreate(temporary)) {
        // The old database stays in place until the new one is complete on disk.
        ok = writeDatabase(file) && fileReplace(temporary, path);
        if (ok) {
            tell(path, noticeExportDone, NoticeKind::information, textSuccess);
        } else {
            fileRemove(temporary);
            report(path, noticeWriteFailed, textExportWriteFailedRow);
        }
    } else {
        // The file may have been created before memory for its handle ran out.
        if (fileOpenRanOutOfMemory()) fileRemove(temporary);
        report(path, noticeCannotCreate, textExportCannotCreateRow);
    }
    zeroFree(path);
    zeroFree(temporary);
    return ok;
}
