// File > 時刻表ﾃﾞｰﾀから作成 (GTFS)... through its real dialogs, progress window, message boxes
// and result list; files from the command line and dropped on the window.
#include "app/feed_command.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/app_texts.h"
#include "app/resource_ids.h"
#include "app/taken_files.h"
#include "app/window_state.h"
#include "gtfs/convert_feed.h"
#include "import/route_reader.h"
#include "log/texts.h"
#include "store/route.h"
#include "tests/win/app_support.h"
#include "tests/win/win_support.h"
#include "tests/zip_writer.h"

namespace {

// Every file of `folder` by name, with its bytes; empty when there is no such folder.
std::map<std::string, std::string> filesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        files[found.cFileName] = readFile(folder + "\\" + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The feed's tables as a zip of them.
std::string zipOf(const std::string& feedFolder) {
    std::vector<ZippedFile> entries;
    for (const auto& file : filesIn(feedFolder)) entries.push_back({file.first, file.second, 8});
    return makeZip(entries);
}

// What the feed dialog showed.
struct FeedBoxSeen {
    HWND owner = nullptr;
    int focus = 0;  // the control with the keyboard
    std::string caption;
    std::vector<Row> routes;
    std::vector<bool> checked;
    std::string edition, folder;
};

// Records the feed dialog, unticks the routes numbered in `untick`, types `folder` when given,
// and presses OK.
DialogAnswer answerFeedBox(FeedBoxSeen* seen, std::vector<int> untick = {},
                           std::string folder = std::string()) {
    return [=](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_FEED_ROUTES);
        seen->owner = GetWindow(dialog, GW_OWNER);
        seen->focus = GetDlgCtrlID(GetFocus());
        seen->caption = windowText(dialog);
        seen->routes = listRows(list);
        for (size_t r = 0; r < seen->routes.size(); ++r) {
            seen->checked.push_back(ListView_GetCheckState(list, static_cast<int>(r)) != 0);
        }
        seen->edition = windowText(GetDlgItem(dialog, IDC_FEED_EDITION));
        seen->folder = windowText(GetDlgItem(dialog, IDC_FEED_FOLDER));
        for (int r : untick) ListView_SetCheckState(list, r, FALSE);
        if (!folder.empty()) SetDlgItemTextA(dialog, IDC_FEED_FOLDER, folder.c_str());
        pressButton(dialog, IDOK);
    };
}

// A progress window: it closes itself once the work is done, often before its answer is due.
DialogAnswer letRun() {
    return [](HWND) {};
}

DialogAnswer pressCancel() {
    return [](HWND dialog) { pressButton(dialog, IDCANCEL); };
}

struct FeedCommandTest : ::testing::Test {
    MainWindowSession session;
    TempFolder folder;
    std::string feed;  // a zip of the minato feed

    void SetUp() override { feed = feedIn(folder.path()); }

    // A zip of the minato feed in `inside`, made when missing.
    static std::string feedIn(const std::string& inside) {
        CreateDirectoryA(inside.c_str(), nullptr);
        const std::string zip = inside + "\\minato.zip";
        writeFile(zip, zipOf(sourceFolder() + "\\tests\\gtfs\\minato-feed"));
        return zip;
    }

    // The route files and pictures `stavora gtfs --out OUT` writes from `zip` with `choice`
    // (today's edition), and the route files' paths.
    static std::map<std::string, std::string> commandWrites(const std::string& zip,
                                                            FeedChoice choice,
                                                            const std::string& out,
                                                            std::vector<std::string>* routeFiles) {
        std::string problem;
        EXPECT_TRUE(feedToday(choice.today, problem)) << problem;
        FeedResult result;
        convertFeed(zip, choice, out, result);
        *routeFiles = result.routeFiles;
        return filesIn(out);
    }
};

}  // namespace

// The dialog lists every route ticked with its stations and trips, the edition in force and a new
// folder beside the feed; OK writes what `stavora gtfs` writes from the same choice (every route,
// or those left ticked), imports each route file in order and says how many were written where.
TEST_F(FeedCommandTest, OkWritesTheRoutesTickedAsTheCommandDoesAndImportsThem) {
    const struct {
        const char* what;
        std::vector<int> untick;
        std::vector<std::string> routes;  // the command's --route options
    } cases[] = {{"every route", {}, {}}, {"the first unticked", {0}, {"YM"}}};
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registryReleaseAll();
        SendMessageA(resultLogView, LVM_DELETEALLITEMS, 0, 0);
        const std::string inside = folder.path() + "\\" + std::to_string(++number);
        const std::string zip = feedIn(inside);
        std::vector<std::string> referenceFiles;
        FeedChoice choice;
        choice.routes = c.routes;
        const std::map<std::string, std::string> reference =
            commandWrites(zip, choice, inside + "\\reference", &referenceFiles);
        ASSERT_FALSE(reference.empty());
        // The reference's own route files, imported, give the rows, named as the folder's.
        std::vector<Row> expected;
        for (const std::string& file : referenceFiles) {
            const std::string written = inside + "\\minato" + file.substr(inside.size() + 10);
            for (Row row : recordedImportRows(file, true)) {
                if (row.name == file) row.name = written;
                expected.push_back(row);
            }
        }

        FeedBoxSeen box;
        NoticeSeen notice;
        DialogScript script(
            {letRun(), answerFeedBox(&box, c.untick), letRun(), acknowledgeNotice(&notice)});
        convertFeedFromUser(mainWindow, zip);
        EXPECT_EQ(script.unexpected(), 0u);
        EXPECT_FALSE(script.timedOut());

        EXPECT_EQ(box.owner, mainWindow);
        EXPECT_EQ(box.focus, IDC_FEED_ROUTES);
        // "時刻表ﾃﾞｰﾀから作成"
        EXPECT_EQ(box.caption,
                  "\x8E\x9E\x8D\x8F\x95\x5C\xC3\xDE\xB0\xC0\x82\xA9\x82\xE7\x8D\xEC\x90\xAC");
        // みなと臨海線 and 山手線 (its short name first), their stations and trips.
        ASSERT_EQ(box.routes.size(), 2u);
        EXPECT_EQ(box.routes[0],
                  (Row{"\x82\xDD\x82\xC8\x82\xC6\x97\xD5\x8A\x43\x90\xFC", "5", "318"}));
        EXPECT_EQ(box.routes[1].operation, "3");
        EXPECT_EQ(box.checked, (std::vector<bool>{true, true}));
        EXPECT_EQ(box.edition, "2026-01-01\x81`2026-12-31");
        EXPECT_EQ(box.folder, inside + "\\minato");

        EXPECT_EQ(filesIn(inside + "\\minato"), reference);
        EXPECT_EQ(notice.text,
                  std::to_string(referenceFiles.size()) + noticeFeedWritten + inside + "\\minato");
        EXPECT_EQ(notice.icon, nullptr);
        EXPECT_EQ(registryCount(), referenceFiles.size());
        // The note of the edition written, then each route file's import.
        std::vector<Row> rows = listRows(resultLogView);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].name, zip);
        EXPECT_EQ(rows[0].operation, textFeedOperation);
        EXPECT_EQ(rows[0].result.rfind(rowNoticePrefix, 0), 0u) << rows[0].result;
        rows.erase(rows.begin());
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].name, expected[r].name) << r;
            EXPECT_EQ(rows[r].operation, expected[r].operation) << r;
            EXPECT_EQ(rows[r].result, expected[r].result) << r;
        }
    }
}

// A feed that cannot be read, one without a route that has trips, a folder that cannot be
// written: a warning with the reason, a row, nothing written and the store as it was.
TEST_F(FeedCommandTest, WhatCannotBeWrittenIsANoticeWithItsReasonAndNothingChanges) {
    writeFile(folder.path() + "\\damaged.zip", "PK\x03\x04 not a zip at all");
    const std::string noRoutes = folder.path() + "\\no-routes";
    CreateDirectoryA(noRoutes.c_str(), nullptr);
    copyFolderFiles(sourceFolder() + "\\tests\\gtfs\\minato-feed", noRoutes);
    writeFile(noRoutes + "\\trips.txt", "route_id,service_id,trip_id\r\n");
    writeFile(folder.path() + "\\taken", "a file where the folder would go");
    FeedBoxSeen box;
    const struct {
        const char* what;
        std::string feed;
        std::vector<DialogAnswer> answers;
        const char* notice;
        std::string folder;  // where nothing may appear
    } cases[] = {
        {"a damaged zip",
         folder.path() + "\\damaged.zip",
         {letRun()},
         noticeFeedUnreadable,
         folder.path() + "\\damaged"},
        {"a feed without trips",
         noRoutes,
         {letRun(), letRun()},
         noticeFeedNoRoutes,
         noRoutes + "-tdf"},
        {"a folder that is a file",
         feed,
         {letRun(), answerFeedBox(&box, {}, folder.path() + "\\taken\\out"), letRun()},
         noticeFeedNotWritten,
         folder.path() + "\\minato"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendMessageA(resultLogView, LVM_DELETEALLITEMS, 0, 0);
        const uint16_t stored = registryCount();
        NoticeSeen notice;
        std::vector<DialogAnswer> answers = c.answers;
        answers.push_back(acknowledgeNotice(&notice));
        DialogScript script(answers);
        convertFeedFromUser(mainWindow, c.feed);
        EXPECT_EQ(script.unexpected(), 0u);
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(notice.text.rfind(c.notice, 0), 0u) << notice.text;
        EXPECT_GT(notice.text.size(), std::string(c.notice).size()) << "the reason follows";
        EXPECT_NE(notice.icon, nullptr);
        const std::vector<Row> rows = listRows(resultLogView);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].operation, textFeedOperation);
        EXPECT_EQ(rows[0].result.rfind(rowFailurePrefix, 0), 0u) << rows[0].result;
        EXPECT_FALSE(exists(c.folder));
        EXPECT_EQ(registryCount(), stored);
    }
    EXPECT_EQ(readFile(folder.path() + "\\taken"), "a file where the folder would go");
}

// A feed large enough to be read for a while: cancelled in the progress window, it writes
// nothing, not even the folder, and imports nothing.
TEST_F(FeedCommandTest, CancelInTheProgressWindowWritesNothing) {
    const std::string large = folder.path() + "\\large";
    CreateDirectoryA(large.c_str(), nullptr);
    std::string routes = "route_id,route_short_name,route_long_name,route_type\r\n";
    std::string stops = "stop_id,stop_name,stop_lat,stop_lon\r\n";
    std::string trips = "route_id,service_id,trip_id,direction_id\r\n";
    std::string times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\r\n";
    for (int s = 0; s < 20; ++s)
        stops += "S" + std::to_string(s) + ",Station " + std::to_string(s) + ",34.6,135.1\r\n";
    for (int r = 0; r < 20; ++r) {
        routes += "R" + std::to_string(r) + ",,Line " + std::to_string(r) + ",2\r\n";
        for (int t = 0; t < 400; ++t) {
            const std::string trip = "T" + std::to_string(r) + "_" + std::to_string(t);
            trips += "R" + std::to_string(r) + ",WK," + trip + ",0\r\n";
            for (int k = 0; k < 20; ++k) {
                const int at = 5 * 3600 + t * 60 + k * 120;
                char time[16];
                std::snprintf(time, sizeof time, "%d:%02d:%02d", at / 3600, at / 60 % 60, at % 60);
                times += trip + "," + time + "," + time + ",S" + std::to_string(k) + "," +
                         std::to_string(k + 1) + "\r\n";
            }
        }
    }
    writeFile(
        large + "\\agency.txt",
        "agency_id,agency_name,agency_url,agency_timezone\r\nA,Minato,http://x,Asia/Tokyo\r\n");
    writeFile(large + "\\calendar.txt",
              "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,"
              "end_date\r\nWK,1,1,1,1,1,0,0,20260101,20261231\r\n");
    writeFile(large + "\\routes.txt", routes);
    writeFile(large + "\\stops.txt", stops);
    writeFile(large + "\\trips.txt", trips);
    writeFile(large + "\\stop_times.txt", times);

    FeedBoxSeen box;
    NoticeSeen notice;
    DialogScript script({letRun(), answerFeedBox(&box), pressCancel(), acknowledgeNotice(&notice)});
    convertFeedFromUser(mainWindow, large);
    EXPECT_EQ(script.unexpected(), 0u);
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(box.routes.size(), 20u);
    EXPECT_EQ(notice.text, noticeFeedCancelled);
    EXPECT_FALSE(exists(large + "-tdf"));
    EXPECT_EQ(filesIn(folder.path()).size(), 1u) << "the zip alone, no temporary file";
    EXPECT_EQ(registryCount(), 0);
    EXPECT_EQ(SendMessageA(resultLogView, LVM_GETITEMCOUNT, 0, 0), 0);
}

// Files dropped on the window are taken in order: a route file imported as File > Import does
// (its notice confirmed), a zip given to the feed dialog; so are the files of the command line.
TEST_F(FeedCommandTest, FilesDroppedOrGivenOnTheCommandLineAreTakenInOrder) {
    copyFolderFiles(sourceFolder() + "\\examples\\sample", folder.path());
    const std::string routeFile = folder.path() + "\\minato.tdf";
    const std::vector<Row> expected = recordedImportRows(routeFile);
    ASSERT_FALSE(expected.empty());

    // DROPFILES, then the names, each ending with a zero, and one more zero.
    const std::string names = routeFile + '\0' + feed + '\0' + '\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size());
    GlobalUnlock(memory);

    const struct {
        const char* what;
        std::function<void()> give;
    } ways[] = {
        {"dropped",
         [&] { PostMessageA(mainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0); }},
        {"on the command line",
         [&] {
             takeFilesLater(mainWindow, {routeFile, feed});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        registryReleaseAll();
        SendMessageA(resultLogView, LVM_DELETEALLITEMS, 0, 0);
        NoticeSeen imported;
        int feedBoxList = 0;
        DialogScript script({acknowledgeNotice(&imported), letRun(), [&](HWND dialog) {
                                 feedBoxList = GetDlgCtrlID(GetDlgItem(dialog, IDC_FEED_ROUTES));
                                 pressButton(dialog, IDCANCEL);
                             }});
        way.give();
        drainMessages();
        EXPECT_EQ(script.unexpected(), 0u);
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(imported.text, noticeImportDone);
        EXPECT_EQ(feedBoxList, IDC_FEED_ROUTES) << "the feed dialog came after the import";
        EXPECT_EQ(listRows(resultLogView), expected);
        EXPECT_EQ(registryCount(), 1);
        EXPECT_FALSE(exists(folder.path() + "\\minato-tdf"));
    }
}

TEST(FeedCommandNames, AFeedGoesToTheDialogAndItsFolderIsNamedAfterIt) {
    TempFolder folder;
    CreateDirectoryA((folder.path() + "\\feed").c_str(), nullptr);
    // "時刻表" ends in the byte of a backslash.
    const std::string table = "\x8E\x9E\x8D\x8F\x95\x5C";
    const struct {
        std::string path;
        bool feed;
        std::string out;
    } cases[] = {
        {folder.path() + "\\feed", true, folder.path() + "\\feed-tdf"},
        {"C:\\x\\minato.zip", true, "C:\\x\\minato"},
        {"C:\\x\\MINATO.ZIP", true, "C:\\x\\MINATO"},
        {"C:\\x\\" + table + ".zip", true, "C:\\x\\" + table},
        {"C:\\" + table + "\\route.tdf", false, "C:\\" + table + "\\route"},
        {"C:\\x\\zip", false, "C:\\x\\zip-tdf"},
        {"C:\\x\\.zip", true, "C:\\x\\.zip-tdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isFeedPath(c.path), c.feed);
        EXPECT_EQ(defaultFeedFolder(c.path), c.out);
    }
}

// Another edition chosen in the dialog reads the feed again for it: the list then counts its
// trips, and OK writes what `stavora gtfs` writes on that edition's first day. The keyboard
// goes from the list to every control of the dialog in order.
TEST_F(FeedCommandTest, AnotherEditionIsReadAgainAndWrittenAsTheCommandWritesIt) {
    const std::string feedFolder = folder.path() + "\\editions";
    CreateDirectoryA(feedFolder.c_str(), nullptr);
    const std::map<std::string, std::string> tables = {
        {"agency.txt",
         "agency_id,agency_name,agency_url,agency_timezone\r\nA,Minato,http://x,Asia/Tokyo\r\n"},
        {"stops.txt",
         "stop_id,stop_name,stop_lat,stop_lon\r\nA,Minatomachi,34.68,135.18\r\n"
         "B,Shiomi,34.69,135.19\r\n"},
        {"routes.txt", "route_id,route_short_name,route_long_name,route_type\r\nR1,,Minato,2\r\n"},
        {"calendar.txt",
         "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,"
         "end_date\r\nOLD,1,1,1,1,1,0,0,20260101,20260331\r\n"
         "NEW,1,1,1,1,1,0,0,20260401,20261231\r\n"},
        {"trips.txt",
         "route_id,service_id,trip_id,direction_id\r\nR1,OLD,T1,0\r\nR1,NEW,T2,0\r\n"
         "R1,NEW,T3,0\r\n"},
        {"stop_times.txt",
         "trip_id,arrival_time,departure_time,stop_id,stop_sequence\r\n"
         "T1,08:00:00,08:00:00,A,1\r\nT1,08:10:00,08:10:00,B,2\r\n"
         "T2,09:00:00,09:00:00,A,1\r\nT2,09:10:00,09:10:00,B,2\r\n"
         "T3,10:00:00,10:00:00,A,1\r\nT3,10:10:00,10:10:00,B,2\r\n"},
    };
    for (const auto& table : tables) writeFile(feedFolder + "\\" + table.first, table.second);

    std::vector<Row> before, after;
    std::vector<int> tabOrder;
    NoticeSeen notice;
    DialogScript script({letRun(),
                         [&](HWND dialog) {
                             HWND list = GetDlgItem(dialog, IDC_FEED_ROUTES);
                             for (HWND at = GetNextDlgTabItem(dialog, list, FALSE); at != list;
                                  at = GetNextDlgTabItem(dialog, at, FALSE)) {
                                 tabOrder.push_back(GetDlgCtrlID(at));
                             }
                             before = listRows(list);
                             HWND editions = GetDlgItem(dialog, IDC_FEED_EDITION);
                             SendMessageA(editions, CB_SETCURSEL, 0, 0);
                             SendMessageA(dialog, WM_COMMAND,
                                          MAKEWPARAM(IDC_FEED_EDITION, CBN_SELCHANGE),
                                          reinterpret_cast<LPARAM>(editions));
                             after = listRows(list);
                             pressButton(dialog, IDOK);
                         },
                         letRun(), letRun(), acknowledgeNotice(&notice)});
    _putenv("STAVORA_TODAY=20260601");
    convertFeedFromUser(mainWindow, feedFolder);
    EXPECT_EQ(script.unexpected(), 0u);
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(tabOrder, (std::vector<int>{IDC_FEED_EDITION, IDC_FEED_FOLDER, IDC_FEED_BROWSE, IDOK,
                                          IDCANCEL}));
    // The edition in force on 2026-06-01 has two trips, the one before it one.
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].result, "2");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].result, "1");

    FeedChoice choice;
    _putenv("STAVORA_TODAY=20260101");
    std::vector<std::string> routeFiles;
    const std::map<std::string, std::string> reference =
        commandWrites(feedFolder, choice, folder.path() + "\\reference", &routeFiles);
    _putenv("STAVORA_TODAY=");
    const std::map<std::string, std::string> written = filesIn(feedFolder + "-tdf");
    EXPECT_EQ(written.size(), reference.size());
    for (const auto& file : reference) {
        EXPECT_TRUE(written.count(file.first) && written.at(file.first) == file.second)
            << file.first << ":\n" << file.second;
    }
    EXPECT_EQ(notice.text.rfind("1" + std::string(noticeFeedWritten), 0), 0u) << notice.text;
}
