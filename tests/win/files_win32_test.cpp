// What the Win32 file layer must refuse or bound: pipes, devices and folders named as pictures or
// route files, pictures padded far past their rows, database names that cannot be replaced, and a
// replaced database that is exactly the new one.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <string>
#include <vector>

#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "log/texts.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/bmp_writer.h"
#include "tests/seams/recorder.h"
#include "tests/win/win_support.h"

namespace {

// The rows and notices of one operation, as "row: result" and "notice: text" lines (code page
// 932), the store emptied before and after.
struct Reports {
    ReportRecorder recorder;
    Reports() {
        registryReleaseAll();
        startRecording(recorder);
    }
    ~Reports() {
        stopRecording(recorder);
        registryReleaseAll();
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const ReportEntry& e : recorder.entries) {
            out.push_back(e.isNotice
                              ? "notice: " + std::string(e.text)
                              : "row: " + std::string(e.name) + " | " + std::string(e.result));
        }
        return out;
    }
};

const std::string notFound = textPictureNotFound;
const std::string success = textSuccess;
const std::string cannotCreateNotice = noticeCannotCreate;
const std::string cannotCreateRow = textExportCannotCreateRow;

std::string routeNaming(const std::string& picture) {
    // [路線] 路線名=線 路線図=picture
    return "[\x98H\x90\xFC]\r\n\x98H\x90\xFC\x96\xBC=\x90\xFC\r\n\x98H\x90\xFC\x90}=" + picture +
           "\r\n";
}

// A 4x2 one-bit BMP, the 40-byte header, palette [black, white]; rows bottom first.
std::string smallBmp() {
    // Bottom row .##., top row #..#
    return oneBitBmp(4, 2, BmpRows::bottomUp, BmpPalette::blackFirst,
                     std::string("\x90\0\0\0\x60\0\0\0", 8));
}

// A pipe opens like a file and a read from it waits for a writer; a device reads as endless or
// empty data; a folder is no file. None of them is a picture or a route file, and nothing waits.
TEST(Win32SpecialFiles, PipesDevicesAndFoldersAreNeitherPicturesNorRouteFiles) {
    TempFolder folder;
    const std::string pipe = "\\\\.\\pipe\\stavora-test-" + std::to_string(GetCurrentProcessId());
    HANDLE server =
        CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string subfolder = folder.path() + "\\folder.bmp";
    ASSERT_TRUE(CreateDirectoryA(subfolder.c_str(), nullptr));

    for (const std::string& special : {pipe, std::string("NUL"), subfolder}) {
        EXPECT_EQ(fileOpenRead(special.c_str()), nullptr) << special;
        Reports reports;
        const std::string route = folder.path() + "\\line.tdf";
        writeFile(route, routeNaming(special));
        EXPECT_TRUE(importRouteFile(route.c_str())) << special;
        const std::vector<std::string> lines = reports.lines();
        ASSERT_EQ(lines.size(), 3u) << special;
        EXPECT_EQ(lines[0], "row: " + special + " | " + notFound);
        EXPECT_EQ(lines[2], "row: " + route + " | " + success);

        reports.recorder.entries.clear();
        EXPECT_FALSE(importRouteFile(special.c_str())) << special;
        ASSERT_EQ(reports.recorder.entries.size(), 2u) << special;
        EXPECT_EQ(std::string(reports.recorder.entries[1].name), special);
    }
    CloseHandle(server);
}

// A picture is read only as far as its rows reach: padded past 4 GiB it is stored as it is, and
// rows placed 3 GiB into the file are read from there.
TEST(Win32SpecialFiles, APictureIsReadOnlyAsFarAsItsRows) {
    TempFolder folder;
    const std::string padded = folder.path() + "\\padded.bmp";
    const std::string distant = folder.path() + "\\far.bmp";
    const std::string bmp = smallBmp();
    writeFile(padded, bmp);
    const uint64_t farOffset = 3ull << 30;
    std::string headers = bmp.substr(0, 62);
    for (int i = 0; i < 4; ++i) headers[10 + i] = static_cast<char>(farOffset >> (8 * i));
    writeFile(distant, headers);
    const struct {
        std::string path;
        uint64_t at;
    } extents[] = {{padded, 5ull << 30}, {distant, farOffset}};
    for (const auto& [path, at] : extents) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD sparse = 0;
        DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &sparse, nullptr);
        LARGE_INTEGER pos;
        pos.QuadPart = static_cast<LONGLONG>(at);
        ASSERT_TRUE(SetFilePointerEx(h, pos, nullptr, FILE_BEGIN));
        if (path == distant) {
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(h, bmp.data() + 62, 8, &written, nullptr));
        } else {
            ASSERT_TRUE(SetEndOfFile(h));
        }
        CloseHandle(h);
    }
    PlatformFile* file = fileOpenRead(padded.c_str());
    ASSERT_NE(file, nullptr);
    uint64_t size = 0;
    EXPECT_TRUE(fileSize(file, &size));
    EXPECT_EQ(size, 5ull << 30);
    fileClose(file);

    Reports reports;
    const std::string route = folder.path() + "\\line.tdf";
    // [路線] 路線名=線 路線図=padded.bmp 駅数=1 駅0001=駅 [駅] 駅図=far.bmp
    writeFile(route, routeNaming("padded.bmp") +
                         "\x89w\x90\x94=1\r\n\x89w0001=\x89w\r\n[\x89w]\r\n\x89w\x90}=far.bmp\r\n");
    ASSERT_TRUE(importRouteFile(route.c_str()));
    ASSERT_EQ(reports.recorder.entries.size(), 2u) << reports.lines().size() << " reports";
    for (const MonoImage* map : {routeAt(0)->map, routeAt(0)->stations[0].map}) {
        EXPECT_EQ(map->width, 4);
        EXPECT_EQ(map->height, 2);
        EXPECT_EQ(monoPixels(map)[0], 0x9F);  // #..# with the padding bits black
        EXPECT_EQ(monoPixels(map)[2], 0x6F);
    }
}

// A route with an empty name and map, registered straight into the store.
void registerBareRoute() {
    Route* route = static_cast<Route*>(zeroAlloc(sizeof(Route)));
    route->name = static_cast<CountedString*>(zeroAlloc(3));
    route->map = static_cast<MonoImage*>(zeroAlloc(sizeof(MonoImage)));
    ASSERT_TRUE(registryAdd(route));
}

// A database written over an older one, longer or shorter, is byte for byte the one written into
// a folder where none was.
TEST(Win32SpecialFiles, AReplacedDatabaseIsExactlyTheNewOne) {
    Reports reports;
    registerBareRoute();
    TempFolder fresh;
    ASSERT_TRUE(exportDatabase(fresh.path().c_str()));
    const std::string expected = readFile(fresh.path() + "\\StavoraDB.PDB");
    ASSERT_EQ(expected.substr(0, 9), "StavoraDB");
    TempFolder folder;
    const std::string database = folder.path() + "\\StavoraDB.PDB";
    for (const std::string& old : {std::string(expected.size() * 3, 'o'), std::string("short")}) {
        writeFile(database, old);
        ASSERT_TRUE(exportDatabase(folder.path().c_str())) << old.size();
        EXPECT_EQ(readFile(database), expected) << "over " << old.size() << " bytes";
    }
}

// A database name held by a read-only file, a folder or a file another program keeps open
// without sharing it cannot be replaced: the user hears that the file cannot be created, the
// temporary file is gone and what held the name is untouched.
TEST(Win32SpecialFiles, ADatabaseNameThatCannotBeReplaced) {
    enum Kind { readOnly, folderInTheWay, locked };
    for (Kind kind : {readOnly, folderInTheWay, locked}) {
        TempFolder folder;
        const std::string database = folder.path() + "\\StavoraDB.PDB";
        const std::string old = "the database of yesterday";
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (kind == folderInTheWay) {
            ASSERT_TRUE(CreateDirectoryA(database.c_str(), nullptr));
            writeFile(database + "\\inside", old);
        } else {
            writeFile(database, old);
        }
        if (kind == readOnly) SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_READONLY);
        if (kind == locked) {
            holder =
                CreateFileA(database.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
        Reports reports;
        registerBareRoute();
        EXPECT_FALSE(exportDatabase(folder.path().c_str())) << kind;
        EXPECT_EQ(reports.lines(),
                  (std::vector<std::string>{"notice: " + cannotCreateNotice,
                                            "row: " + database + " | " + cannotCreateRow}))
            << kind;
        bool exists = true;
        readFile(folder.path() + "\\StavoraDB.TMP", &exists);
        EXPECT_FALSE(exists) << kind;
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        EXPECT_EQ(readFile(kind == folderInTheWay ? database + "\\inside" : database), old) << kind;
        SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Another program with the new temporary file open, as the desktop's shell looks into every
// file that appears on the Desktop, until the file holds the whole database.
struct Onlooker {
    std::string file;
    uint64_t finalSize;
    HANDLE handle;
    bool sawFinalSize;
};

DWORD WINAPI lookUntilWritten(void* context) {
    Onlooker& look = *static_cast<Onlooker*>(context);
    const DWORD start = GetTickCount();
    while (!look.sawFinalSize && GetTickCount() - start < 20000) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        look.sawFinalSize = GetFileAttributesExA(look.file.c_str(), GetFileExInfoStandard, &data) &&
                            data.nFileSizeLow == look.finalSize && data.nFileSizeHigh == 0;
        if (!look.sawFinalSize) Sleep(1);
    }
    CloseHandle(look.handle);
    return 0;
}

// A temporary file that another program has open for a moment when it is complete holds the
// replace up only for that moment: the database is written, and nothing is left behind.
TEST(Win32SpecialFiles, ADatabaseLookedIntoForAMomentIsStillWritten) {
    TempFolder folder, reference;
    Reports reports;
    registerBareRoute();
    ASSERT_TRUE(exportDatabase(reference.path().c_str()));
    const std::string expected = readFile(reference.path() + "\\StavoraDB.PDB");
    ASSERT_FALSE(expected.empty());
    reports.recorder.entries.clear();

    const std::string temporary = folder.path() + "\\StavoraDB.TMP";
    writeFile(temporary, "");
    Onlooker look{temporary, expected.size(),
                  CreateFileA(temporary.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr),
                  false};
    ASSERT_NE(look.handle, INVALID_HANDLE_VALUE);
    HANDLE onlooker = CreateThread(nullptr, 0, lookUntilWritten, &look, 0, nullptr);
    ASSERT_NE(onlooker, nullptr);
    const bool exported = exportDatabase(folder.path().c_str());
    WaitForSingleObject(onlooker, INFINITE);
    CloseHandle(onlooker);

    EXPECT_TRUE(look.sawFinalSize) << "the temporary file never held the whole database";
    EXPECT_TRUE(exported);
    const std::string database = folder.path() + "\\StavoraDB.PDB";
    EXPECT_EQ(reports.lines(), (std::vector<std::string>{"notice: " + std::string(noticeExportDone),
                                                         "row: " + database + " | " + success}));
    EXPECT_EQ(readFile(database), expected);
    bool exists = true;
    readFile(temporary, &exists);
    EXPECT_FALSE(exists);
}

}  // namespace
