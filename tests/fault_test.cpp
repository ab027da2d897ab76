// Exhausted memory, failed writes and a full disk, on real files: an import that cannot finish
// leaves the store as it was, and an export that cannot finish leaves the database that was
// there. Every allocation the import and export make is made to fail in turn.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "check/check.h"
#include "export/pdb_writer.h"
#include "extract/extract.h"
#include "import/route_reader.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/seams/fault_switches.h"
#include "tests/support.h"

namespace {

const std::string cannotImport =
    "notice: 指定ﾌｧｲﾙをｲﾝﾎﾟｰﾄできません。\n内容に誤りが無いか確認してください。 (warning)";

void putText(std::string& out, const CountedString* s) {
    out += s ? std::string(countedText(s), countedLength(s) + 1u) : std::string("<null>");
}

void putPicture(std::string& out, const MonoImage* image) {
    if (!image) {
        out += "<null>";
        return;
    }
    out += std::to_string(image->width) + "x" + std::to_string(image->height) + ":";
    out.append(reinterpret_cast<const char*>(monoPixels(image)), image->size);
}

// Everything the first `routes` stored routes hold, with the address of each: equal
// fingerprints mean the same routes, unchanged.
std::string storeFingerprint(uint16_t routes) {
    std::string out;
    for (uint16_t r = 0; r < routes; ++r) {
        const Route* route = routeAt(r);
        out += std::to_string(reinterpret_cast<uintptr_t>(route)) + ":";
        putText(out, route->name);
        putPicture(out, route->map);
        for (uint8_t s = 0; s < route->stationCount; ++s) {
            const Station& station = route->stations[s];
            putText(out, station.name);
            putPicture(out, station.map);
            for (uint8_t t = 0; t < station.timetableCount; ++t) {
                const Timetable& timetable = station.timetables[t];
                putText(out, timetable.name);
                out += std::to_string(reinterpret_cast<uintptr_t>(timetable.hours)) + ":" +
                       timetableText(timetable);
            }
            for (uint8_t g = 0; g < station.guideCount; ++g) {
                putText(out, station.guides[g].name);
                putPicture(out, station.guides[g].picture);
                putText(out, station.guides[g].text);
            }
        }
        out += "\n";
    }
    return out;
}

// Which routes are stored, in order (cheap enough to compare after every attempt).
std::vector<const Route*> storedRoutes() {
    std::vector<const Route*> routes;
    for (uint16_t r = 0; const Route* route = routeAt(r); ++r) routes.push_back(route);
    return routes;
}

class Faults : public ReportTest {
protected:
    // Forgets what was reported, giving the recorder's memory back, so every attempt allocates
    // for its rows exactly as the first did.
    void forgetReports() { decltype(recorder.entries)().swap(recorder.entries); }

    // Runs `operation` with its nth allocation made to fail, for n = 1, 2, ... until a run makes
    // fewer than n allocations: that last run had nothing fail. After each run `check`(n,
    // whether the failure was reached, the operation's result) tests what the run left, and
    // returns false to stop there. Returns the last n.
    unsigned long failEachAllocationInTurn(
        const std::function<bool()>& operation,
        const std::function<bool(unsigned long site, bool reached, bool result)>& check) {
        for (unsigned long site = 1;; ++site) {
            forgetReports();
            const unsigned long counted = allocationCount();
            failAllocationAt(site);
            const bool result = operation();
            failAllocationAt(0);
            const bool reached = allocationCount() - counted >= site;
            if (!check(site, reached, result) || !reached) return site;
        }
    }

    TempFolder folder;
};

// The nth allocation of an import fails, for every n until the import no longer reaches it:
// each attempt fails with the notice and row, leaves the store untouched and gives back every
// block it took. Two route files: the sample bundle, and one whose missing texts and pictures
// draw rows while it is read (the recorder allocates in the middle of reading).
TEST_F(Faults, ImportSurvivesEveryFailedAllocation) {
    const std::string sample = copySample(folder);
    const std::string sparse = folder.write(
        "sparse.tdf", cp932("[路線]\r\n路線名=\r\n路線図=gone.bmp\r\n駅数=2\r\n駅0001=駅\r\n"
                            "[駅]\r\n駅図=route.bmp\r\n時刻表数=1\r\n時刻表0001=\r\n"
                            "周辺案内数=1\r\n周辺案内0001案内図=\r\n[]\r\n08=05(快) 35\r\n"));
    for (const std::string& path : {sample, sparse}) {
        for (int alreadyStored : {0, 99}) {
            SCOPED_TRACE(path + " into " + std::to_string(alreadyStored) + " stored routes");
            registryReleaseAll();
            for (int i = 0; i < alreadyStored; ++i) ASSERT_TRUE(importRouteFile(sample.c_str()));
            const std::string before = storeFingerprint(registryCount());
            const std::vector<const Route*> stored = storedRoutes();
            const unsigned long liveBefore = liveBlockCount();

            const unsigned long site = failEachAllocationInTurn(
                [&path] { return importRouteFile(path.c_str()); },
                [&](unsigned long site, bool reached, bool imported) {
                    if (!reached) {
                        EXPECT_TRUE(imported);
                        EXPECT_EQ(registryCount(), alreadyStored + 1);
                        EXPECT_EQ(reported().back(), "row: " + path + " | ｲﾝﾎﾟｰﾄ | 成功");
                        // Neither the failed attempts nor this one touched what was stored
                        // before.
                        EXPECT_EQ(storeFingerprint(alreadyStored), before);
                        return true;
                    }
                    SCOPED_TRACE("allocation " + std::to_string(site) + " failed");
                    EXPECT_FALSE(imported);
                    const std::vector<std::string> rows = reported();
                    EXPECT_GE(rows.size(), 2u);
                    if (rows.size() < 2) return false;
                    EXPECT_EQ(rows[rows.size() - 2], cannotImport);
                    EXPECT_EQ(rows.back(), "row: " + path + " | ｲﾝﾎﾟｰﾄ | 失敗");
                    for (const std::string& row : rows) {
                        EXPECT_EQ(row.find("成功"), std::string::npos);
                    }
                    EXPECT_EQ(storedRoutes(), stored);
                    EXPECT_EQ(liveBlockCount(), liveBefore);
                    return !HasFailure();  // one broken site is enough to read
                });
            if (HasFailure()) return;
            // The import's own blocks, the route file's index, picture paths and the
            // recorder's rows: well over fifty places that can run out.
            EXPECT_GT(site, 50u);
            std::printf("[ sites    ] %s into %d routes: %lu allocations made to fail\n",
                        path.c_str(), alreadyStored, site - 1);
        }
    }
}

// Something a sink throws that is not std::bad_alloc.
struct SinkGaveUp {};

// A sink that throws at its nth call, row or notice.
struct ThrowingSink {
    unsigned long throwAt;  // 1 = the first call
    unsigned long calls;
    void call() {
        if (++calls == throwAt) throw SinkGaveUp{};
    }
};

void throwingRow(void* context, const char*, const char*, const char*) {
    static_cast<ThrowingSink*>(context)->call();
}

void throwingNotice(void* context, const char*, NoticeKind) {
    static_cast<ThrowingSink*>(context)->call();
}

// The sink throws at its nth call, for every n the import reaches: the first calls are rows
// about missing texts and pictures, made while the route is half built. Each attempt fails,
// leaves the store empty and gives back every block it took.
// The check reads through the import's reader: with the nth allocation of that reading failed,
// it says the route file is not imported for want of memory, and gives back every block.
TEST_F(Faults, CheckSurvivesEveryFailedAllocationOfTheReading) {
    const std::string sample = copySample(folder);
    const unsigned long liveBefore = liveBlockCount();
    const unsigned long sites = failEachAllocationInTurn(
        [&] {
            CheckRun run;
            const FileFindings file = checkRouteFile(sample.c_str(), "minato.tdf", run);
            return file.findings.empty();
        },
        [&](unsigned long site, bool reached, bool clean) {
            EXPECT_EQ(liveBlockCount(), liveBefore) << site;
            // Only the run that no failure reached is clean.
            EXPECT_EQ(clean, !reached) << site;
            return !HasFailure();
        });
    EXPECT_GT(sites, 10u);
}

TEST_F(Faults, ImportReleasesAHalfBuiltRouteWhateverTheSinkThrows) {
    const std::string sparse = folder.write(
        "sparse.tdf", cp932("[路線]\r\n路線名=\r\n路線図=gone.bmp\r\n駅数=1\r\n駅0001=駅\r\n"
                            "[駅]\r\n時刻表数=1\r\n時刻表0001=\r\n[]\r\n08=05\r\n"));
    const unsigned long liveBefore = liveBlockCount();
    unsigned long throwAt = 1;
    for (;; ++throwAt) {
        SCOPED_TRACE("the sink throws at its call " + std::to_string(throwAt));
        ThrowingSink throwing{throwAt, 0};
        const ReportSink sink{throwingRow, throwingNotice, &throwing};
        const ReportSink* previous = setReportSink(&sink);
        const bool imported = importRouteFile(sparse.c_str());
        setReportSink(previous);
        if (throwing.calls < throwAt) {
            EXPECT_TRUE(imported);
            break;
        }
        EXPECT_FALSE(imported);
        EXPECT_EQ(registryCount(), 0);
        EXPECT_EQ(liveBlockCount(), liveBefore);
        if (HasFailure()) return;
    }
    // Rows for the route's name and map, the station's map and the timetable's name, then the
    // notice and row of the outcome.
    EXPECT_EQ(throwAt, 7u);
}

// What an export leaves behind when it fails: the notice and row, the old database untouched
// and no temporary file.
void expectExportFailedCleanly(const std::vector<std::string>& rows, const std::string& folder,
                               const std::string& previous, const std::string& notice,
                               const std::string& row, bool pathFormed = true) {
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "notice: " + notice + " (warning)");
    // Without memory for the database's path the row can only name the folder.
    EXPECT_EQ(rows[1],
              "row: " + folder + (pathFormed ? "/StavoraDB.PDB" : "") + " | ｴｸｽﾎﾟｰﾄ | " + row);
    EXPECT_EQ(readFile(folder + "/StavoraDB.PDB"), previous);
    EXPECT_TRUE(temporaryFiles(folder).empty());
}

// A store of `routes` copies of the sample, and an older database of one copy beside it.
std::string storeWithOlderDatabase(const std::string& routeFile, const std::string& folder,
                                   int routes) {
    registryReleaseAll();
    EXPECT_TRUE(importRouteFile(routeFile.c_str()));
    EXPECT_TRUE(exportDatabase(folder.c_str()));
    for (int i = 1; i < routes; ++i) EXPECT_TRUE(importRouteFile(routeFile.c_str()));
    return readFile(folder + "/StavoraDB.PDB");
}

// The database of 20 sample routes takes several of the writer's 64 KiB writes; each one fails
// in turn, then the replace of the old file.
TEST_F(Faults, ExportSurvivesEveryFailedWriteAndAFailedReplace) {
    const std::string path = copySample(folder);
    const std::string previous = storeWithOlderDatabase(path, folder.path, 20);

    unsigned long write = 1;
    for (;; ++write) {
        forgetReports();
        failWriteAt(write);
        const bool exported = exportDatabase(folder.path.c_str());
        failWriteAt(0);
        if (exported) break;
        SCOPED_TRACE("write " + std::to_string(write) + " failed");
        expectExportFailedCleanly(reported(), folder.path, previous,
                                  "ﾌｧｲﾙの書き込みに失敗しました。",
                                  "失敗(ﾌｧｲﾙの書き込みに失敗しました。)");
    }
    const std::string complete = readFile(folder.file("StavoraDB.PDB"));
    EXPECT_GT(complete.size(), 4u * 64 * 1024);
    EXPECT_EQ(write - 1, (complete.size() + 64 * 1024 - 1) / (64 * 1024));
    std::printf("[ sites    ] export of %zu bytes: %lu writes made to fail\n", complete.size(),
                write - 1);

    // One route more, so the database the failed replace would have brought differs.
    ASSERT_TRUE(importRouteFile(path.c_str()));
    forgetReports();
    failNextReplace(true);
    EXPECT_FALSE(exportDatabase(folder.path.c_str()));
    failNextReplace(false);
    // The name could not be taken over: to the user, the file could not be created.
    expectExportFailedCleanly(reported(), folder.path, complete, "ﾌｧｲﾙが作成できません。",
                              "失敗(ﾌｧｲﾙが作成できません。)");
}

// The nth allocation of an export fails, for every n it reaches: the export either fails
// cleanly (no path or no file: cannot create; no writer: write failed) or completes, and no
// block stays behind.
TEST_F(Faults, ExportSurvivesEveryFailedAllocation) {
    const std::string path = copySample(folder);
    std::string previous = storeWithOlderDatabase(path, folder.path, 3);
    const unsigned long liveBefore = liveBlockCount();
    const unsigned long site = failEachAllocationInTurn(
        [this] { return exportDatabase(folder.path.c_str()); },
        [&](unsigned long site, bool reached, bool exported) {
            EXPECT_EQ(liveBlockCount(), liveBefore);
            if (!reached) {
                EXPECT_TRUE(exported);
                return true;
            }
            SCOPED_TRACE("allocation " + std::to_string(site) + " failed");
            const std::vector<std::string> rows = reported();
            if (exported) {
                // The file is complete and in place; only the recorder's copy of the success
                // notice or row was lost.
                EXPECT_LE(rows.size(), 1u);
                EXPECT_TRUE(temporaryFiles(folder.path).empty());
                previous = readFile(folder.file("StavoraDB.PDB"));
                return true;
            }
            EXPECT_EQ(rows.size(), 2u);
            if (rows.size() != 2) return false;
            const bool cannotCreate = rows[1].find("作成") != std::string::npos;
            expectExportFailedCleanly(
                rows, folder.path, previous,
                cannotCreate ? "ﾌｧｲﾙが作成できません。" : "ﾌｧｲﾙの書き込みに失敗しました。",
                cannotCreate ? "失敗(ﾌｧｲﾙが作成できません。)"
                             : "失敗(ﾌｧｲﾙの書き込みに失敗しました。)",
                rows[1].find("/StavoraDB.PDB |") != std::string::npos);
            return !HasFailure();
        });
    if (HasFailure()) return;
    EXPECT_GE(site, 4u);  // two paths, the file, the writer
    std::printf("[ sites    ] export: %lu allocations made to fail\n", site - 1);
}

// A small tmpfs of its own: a real disk that fills up. Mounting needs the right to mount.
struct SmallDisk {
    std::string path;
    bool mounted = false;
    std::string why;
    SmallDisk(const std::string& folder, const char* size) : path(folder + "/disk") {
        std::filesystem::create_directory(path);
        const std::string options = std::string("size=") + size;
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted) why = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted) ::umount(path.c_str());
    }
};

TEST_F(Faults, ExportOntoAFullDiskKeepsTheOldDatabase) {
    SmallDisk disk(folder.path, "128k");
    if (!disk.mounted) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.why
                     << "): needs root with the right to mount";
    }
    const std::string path = copySample(folder);
    const std::string previous = storeWithOlderDatabase(path, disk.path, 20);
    ASSERT_FALSE(previous.empty());
    forgetReports();
    EXPECT_FALSE(exportDatabase(disk.path.c_str()));
    expectExportFailedCleanly(reported(), disk.path, previous, "ﾌｧｲﾙの書き込みに失敗しました。",
                              "失敗(ﾌｧｲﾙの書き込みに失敗しました。)");
    // With room made, the same store exports.
    registryReleaseAll();
    EXPECT_TRUE(importRouteFile(path.c_str()));
    EXPECT_TRUE(importRouteFile(path.c_str()));
    EXPECT_TRUE(exportDatabase(disk.path.c_str()));
}

// What is written onto a full disk fails with the system's reason, and leaves nothing behind.
TEST_F(Faults, WritingOntoAFullDiskSaysNoSpaceIsLeft) {
    SmallDisk disk(folder.path, "64k");
    if (!disk.mounted) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.why
                     << "): needs root with the right to mount";
    }
    const std::string path = copySample(folder);
    ASSERT_TRUE(importRouteFile(path.c_str()));
    ASSERT_TRUE(exportDatabase(folder.path.c_str()));
    const std::string database = readFile(folder.file("StavoraDB.PDB"));
    // The disk filled to its last block.
    const std::string filler = disk.path + "/filler";
    {
        FILE* fill = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(fill, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), fill) == block.size()) {
        }
        std::fclose(fill);
    }
    ExtractResult result;
    EXPECT_EQ(extractDatabase(reinterpret_cast<const uint8_t*>(database.data()), database.size(),
                              "StavoraDB.PDB", disk.path + "/ex", result),
              ExtractOutcome::notWritten);
    EXPECT_NE(result.error.find(": No space left on device"), std::string::npos) << result.error;
    EXPECT_TRUE(temporaryFiles(disk.path + "/ex").empty());
    const std::string picture = disk.path + "/picture.png";
    EXPECT_FALSE(fileWriteWhole(picture.c_str(), database.data(), database.size()));
    EXPECT_EQ(systemReason(fileLastError()), "No space left on device");
    EXPECT_FALSE(fileExists(picture));
    EXPECT_TRUE(temporaryFiles(disk.path).empty());
}

}  // namespace
