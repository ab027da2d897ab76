// What the Win32 file layer must refuse or bound: pipes, devices and folders named as pictures or
// route files, pictures padded far past their rows, database names that cannot be replaced, and a
// replaced database that is exactly the new one, and a route file the user named saved as an
// editor saves it.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/pdb_writer.h"
#include "extract/extract.h"
#include "import/route_reader.h"
#include "log/texts.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/bmp_writer.h"
#include "tests/seams/fault_switches.h"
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
// The program's temporary files (".stavora-PID-RANDOM.tmp") in `folder`.
std::vector<std::string> temporaryFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\.stavora-*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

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
        EXPECT_TRUE(temporaryFilesIn(folder.path()).empty()) << kind;
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        EXPECT_EQ(readFile(kind == folderInTheWay ? database + "\\inside" : database), old) << kind;
        SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Another program that has the new temporary file open for a moment, as the desktop's shell
// looks into every file that appears on the Desktop: it lets go after `holdMs`.
struct Onlooker {
    HANDLE handle;
    DWORD holdMs;
};

DWORD WINAPI letGoLater(void* context) {
    Onlooker& look = *static_cast<Onlooker*>(context);
    Sleep(look.holdMs);  // how long the other program looks, not a wait for the test
    CloseHandle(look.handle);
    return 0;
}

// A temporary file that another program has open for a moment when it is complete holds the
// replace up only for that moment: the database is in place, and nothing is left behind.
TEST(Win32SpecialFiles, AReplaceHeldUpForAMomentByAnotherProgramStillHappens) {
    TempFolder folder;
    const std::string database = folder.path() + "\\StavoraDB.PDB";
    writeFile(database, "yesterday's");
    std::vector<char> temporary(database.size() + temporaryPathExtra);
    PlatformFile* file =
        fileCreateTemporary(database.c_str(), temporary.data(), temporary.size(), true);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(fileWrite(file, "today's", 7));
    EXPECT_TRUE(fileClose(file));
    Onlooker look{CreateFileA(temporary.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr),
                  200};
    ASSERT_NE(look.handle, INVALID_HANDLE_VALUE);
    HANDLE onlooker = CreateThread(nullptr, 0, letGoLater, &look, 0, nullptr);
    ASSERT_NE(onlooker, nullptr);
    EXPECT_TRUE(fileReplace(temporary.data(), database.c_str()));
    WaitForSingleObject(onlooker, INFINITE);
    CloseHandle(onlooker);
    EXPECT_EQ(readFile(database), "today's");
    EXPECT_TRUE(temporaryFilesIn(folder.path()).empty());
}

// The Unix path of a Windows path, as Wine maps it; empty outside Wine.
std::string unixPath(const std::string& path) {
    using Convert = char*(CDECL*)(const wchar_t*);
    const Convert convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return std::string();
    std::wstring wide(path.size() + 1, L'\0');
    wide.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], static_cast<int>(wide.size()))));
    char* converted = convert(wide.c_str());
    if (!converted) return std::string();
    const std::string unix = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return unix;
}

// A Unix symbolic link at `link` to `target` (Unix paths), made by the system's shell, which
// Wine runs as it runs any program. A Unix program's handle cannot be waited on, and a link to
// nowhere cannot be seen from Windows: the shell makes `marker` (a Windows path) once the link
// is there, and that is waited for.
bool unixLink(const std::string& target, const std::string& link, const std::string& marker) {
    std::string command = "Z:\\bin\\sh -c \"ln -s '" + target + "' '" + link + "' && : > '" +
                          unixPath(marker) + "'\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    const DWORD start = GetTickCount();
    while (GetFileAttributesA(marker.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > 20000) return false;
        Sleep(1);
    }
    return DeleteFileA(marker.c_str()) != 0;
}

// Every file under `folder` with its bytes, and every folder, by the path inside it.
void listInto(const std::string& folder, const std::string& inside, std::vector<std::string>& out) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.push_back(inside + name + "\\");
            listInto(folder + "\\" + name, inside + name + "\\", out);
        } else {
            out.push_back(inside + name + ": " + readFile(folder + "\\" + name));
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> out;
    listInto(folder, "", out);
    return out;
}

// Unix links, to a file, to a folder and to nowhere, under every name the export, the
// extraction and the one writer of whole files will write, the final names and the temporary
// names they will try: nothing outside the folder changes; each writes its file in place of the
// link or refuses with the row or message it gives for a name it cannot replace.
TEST(Win32SpecialFiles, UnixLinksUnderEveryNameAreNeverWrittenThrough) {
    if (unixPath("C:\\").empty()) GTEST_SKIP() << "not under Wine";
    TempFolder markers;
    Reports reports;
    registerBareRoute();
    TempFolder reference;
    ASSERT_TRUE(exportDatabase(reference.path().c_str()));
    const std::string database = readFile(reference.path() + "\\StavoraDB.PDB");
    struct Writer {
        const char* name;
        bool (*write)(const std::string& database, const std::string& folder);
    };
    const Writer writers[] = {
        {"export", [](const std::string&,
                      const std::string& folder) { return exportDatabase(folder.c_str()); }},
        {"whole file",
         [](const std::string& bytes, const std::string& folder) {
             return fileWriteWhole((folder + "\\0001-route.png").c_str(), bytes.data(),
                                   bytes.size());
         }},
        {"extract",
         [](const std::string& bytes, const std::string& folder) {
             ExtractResult result;
             return extractDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    "StavoraDB.PDB", folder, result) == ExtractOutcome::written;
         }},
    };
    for (const Writer& writer : writers) {
        TempFolder clean;
        ASSERT_TRUE(writer.write(database, clean.path())) << writer.name;
        const std::vector<std::string> expected = listing(clean.path());
        std::vector<std::string> files;  // the names it writes
        for (const std::string& line : expected) files.push_back(line.substr(0, line.find(": ")));
        for (const char* to : {"victim", "dir", "nowhere"}) {
            SCOPED_TRACE(std::string(writer.name) + ", a link to " + to);
            TempFolder outside, out;
            writeFile(outside.path() + "\\victim", "keep me");
            ASSERT_TRUE(CreateDirectoryA((outside.path() + "\\dir").c_str(), nullptr));
            writeFile(outside.path() + "\\dir\\inside", "keep me too");
            const std::vector<std::string> outsideBefore = listing(outside.path());
            const std::string target = unixPath(outside.path()) + "/" + to;
            size_t planted = 0;
            for (const std::string& file : files) {
                const std::string path = out.path() + "\\" + file;
                const std::string marker = markers.path() + "\\planted";
                planted += unixLink(target, unixPath(path), marker) ? 1 : 0;
                // Each try takes the next random part: with a link under every other one, each
                // file's first try meets a link, whatever the order of the files.
                for (size_t k = 0; k < files.size(); ++k) {
                    std::vector<char> temporary(path.size() + temporaryPathExtra);
                    ASSERT_TRUE(temporaryPath(path.c_str(), 0xBAD + 2 * k, temporary.data(),
                                              temporary.size()));
                    planted += unixLink(target, unixPath(temporary.data()), marker) ? 1 : 0;
                }
            }
            ASSERT_EQ(planted, files.size() * (1 + files.size()));
            reports.recorder.entries.clear();
            foreseeTemporaryNames(0xBAD);
            const bool written = writer.write(database, out.path());
            foreseeTemporaryNames(0);
            EXPECT_EQ(listing(outside.path()), outsideBefore) << "nothing outside changed";
            if (written) {
                for (const std::string& line : expected) {
                    const std::vector<std::string> now = listing(out.path());
                    EXPECT_NE(std::find(now.begin(), now.end(), line), now.end()) << line;
                }
            } else {
                // Wine shows a link to a folder as the folder: such a name is not replaced.
                EXPECT_STREQ(to, "dir");
            }
        }
    }
}

// What another program writes into the file between its reading and its replacing.
void editInPlace(const char* path) {
    writeFile(path, "another program's text");
}

// The process id of a process that has ended.
DWORD endedProcess() {
    std::string command = "cmd.exe /c exit 0";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        return 0;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return process.dwProcessId;
}

// A route file saved: the new text in place, a hidden file still hidden, the temporary of a run
// that ended removed and this one's kept; a file with a second name, or one another program
// changed since it was read, refused and left as it was.
TEST(Win32SaveUserFile, SavedInPlaceOrRefusedWithTheReason) {
    TempFolder folder;
    const std::string route = folder.path() + "\\route.tdf";
    const std::string old = "[route]\r\nname='line\r\n", fixed = "[route]\r\nname='line'\r\n";
    const DWORD ended = endedProcess();
    ASSERT_NE(ended, 0u);
    const std::string dead = ".stavora-" + std::to_string(ended) + "-00000000000000a1.tmp";
    const std::string live =
        ".stavora-" + std::to_string(GetCurrentProcessId()) + "-00000000000000a2.tmp";
    writeFile(folder.path() + "\\" + dead, "half");
    writeFile(folder.path() + "\\" + live, "being written");
    writeFile(route, old);
    SetFileAttributesA(route.c_str(), FILE_ATTRIBUTE_HIDDEN);
    SaveProblem problem;
    EXPECT_TRUE(fileSaveUserFile(route.c_str(), old.data(), old.size(), fixed.data(), fixed.size(),
                                 problem));
    EXPECT_EQ(readFile(route), fixed);
    EXPECT_NE(GetFileAttributesA(route.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{live});
    SetFileAttributesA(route.c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::string second = folder.path() + "\\second.tdf";
    ASSERT_TRUE(CreateHardLinkA(second.c_str(), route.c_str(), nullptr));
    EXPECT_FALSE(fileSaveUserFile(route.c_str(), fixed.data(), fixed.size(), old.data(), old.size(),
                                  problem));
    EXPECT_EQ(problem.failure, SaveFailure::hardLinked);
    EXPECT_EQ(readFile(second), fixed);
    ASSERT_TRUE(DeleteFileA(second.c_str()));

    beforeUserFileReplaced(editInPlace);
    EXPECT_FALSE(fileSaveUserFile(route.c_str(), fixed.data(), fixed.size(), old.data(), old.size(),
                                  problem));
    beforeUserFileReplaced(nullptr);
    EXPECT_EQ(problem.failure, SaveFailure::changed);
    EXPECT_EQ(readFile(route), "another program's text");
    EXPECT_EQ(temporaryFilesIn(folder.path()), std::vector<std::string>{live});
}

// Through a Unix link (under Wine), what it points to is saved and the link stays a link.
TEST(Win32SaveUserFile, ALinkIsKeptAndWhatItPointsToSaved) {
    if (unixPath("C:\\").empty()) GTEST_SKIP() << "not under Wine";
    TempFolder folder, markers;
    const std::string real = folder.path() + "\\real.tdf", link = folder.path() + "\\link.tdf";
    writeFile(real, "old");
    ASSERT_TRUE(unixLink(unixPath(real), unixPath(link), markers.path() + "\\made"));
    SaveProblem problem;
    EXPECT_TRUE(fileSaveUserFile(link.c_str(), "old", 3, "new", 3, problem)) << problem.error;
    EXPECT_EQ(readFile(real), "new");
    // A file in the link's place would have left what it points to as it was.
    EXPECT_EQ(readFile(link), "new");
    EXPECT_TRUE(temporaryFilesIn(folder.path()).empty());
}

}  // namespace
