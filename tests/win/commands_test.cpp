// The menu commands through the real system dialogs, message boxes and result list, and the
// About dialog.
#include "app/commands.h"

#include <commdlg.h>
#include <dlgs.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_texts.h"
#include "app/tables.h"
#include "app/window_state.h"
#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "log/texts.h"
#include "store/route.h"
#include "tests/seams/recorder.h"
#include "tests/win/app_support.h"
#include "tests/win/win_support.h"

namespace {

// Each test gets its own fixture object. Members are built in order and destroyed in reverse, so
// the temporary folder goes before the main window. SetUp works on a copy of the sample, so
// nothing a test does to the route file touches the source tree.
struct CommandsTest : ::testing::Test {
    MainWindowSession session;
    TempFolder folder;
    std::string routeFile;

    void SetUp() override {
        copyFolderFiles(sourceFolder() + "\\examples\\sample", folder.path());
        routeFile = folder.path() + "\\minato.tdf";
    }
};

// A zero high word and zero lParam are what a menu choice sends. SendMessageA returns only when
// the command has finished, its modal dialogs included, so the DialogScript that answers them must
// exist before this call.
void command(WORD id) {
    SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// The path comes back without a trailing backslash, so callers add one before a file name.
std::string desktopFolder() {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path);
    return path;
}

// The file name box of the file-open dialog.
HWND fileNameBox(HWND dialog) {
    // A dialog with a history list has the combo box cmb13 in place of the plain edit edt1.
    // FindWindowExA looks only at direct children, so when the edit sits deeper the combo itself
    // is returned, and setting its text fills the edit.
    HWND combo = GetDlgItem(dialog, cmb13);
    if (combo) {
        HWND edit = FindWindowExA(combo, nullptr, "Edit", nullptr);
        if (edit) return edit;
        return combo;
    }
    return GetDlgItem(dialog, edt1);
}

struct FileDialogSeen {
    HWND owner = nullptr;
    std::string filter;
    bool readOnlyBox = false;
};

// The answer runs later, when the dialog opens, so `path` is captured by value while `seen` must
// outlive the script. A null `seen` skips the recording and only chooses the file.
DialogAnswer chooseFile(const std::string& path, FileDialogSeen* seen) {
    return [path, seen](HWND dialog) {
        if (seen) {
            seen->owner = GetWindow(dialog, GW_OWNER);
            char text[128] = {};
            HWND types = GetDlgItem(dialog, cmb1);
            // Index 0 is the display half of the first filter pair. CB_GETLBTEXT is given no
            // buffer size, so `text` must hold the whole entry; the one expected is 7 bytes and a
            // terminator.
            SendMessageA(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
            seen->filter = text;
            // The read-only check box shows unless the flags hold OFN_HIDEREADONLY, so this
            // confirms from the dialog itself that the flag is not set.
            seen->readOnlyBox = IsWindowVisible(GetDlgItem(dialog, chx1));
        }
        // The full path is typed, so the result does not depend on the folder the dialog opens in.
        SetWindowTextA(fileNameBox(dialog), path.c_str());
        pressButton(dialog, IDOK);
    };
}

DialogAnswer cancel() {
    return [](HWND dialog) { pressButton(dialog, IDCANCEL); };
}

TEST(CommandSettings, TheOpenDialogAsksForOneExistingRouteFile) {
    char file[commandPathBytes] = {}, title[commandPathBytes] = {};
    // The handle belongs to no window made here; it only has to be recognisable when compared
    // below.
    HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x99));
    OPENFILENAMEA settings;
    // Filling the structure with 0x5A first makes a field that the function leaves alone show up,
    // where zeroed memory would hide it.
    std::memset(&settings, 0x5A, sizeof settings);
    fillOpenFileSettings(settings, owner, file, title);
    // Without the fields Windows 2000 added: 76 bytes in a 32-bit program.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(settings.lStructSize, 76u);
    }
    EXPECT_EQ(settings.lStructSize, offsetof(OPENFILENAMEA, pvReserved));
    EXPECT_EQ(settings.hwndOwner, owner);
    // The filter holds zeros inside, so it is compared by length: 7 bytes of name and a zero, 5
    // bytes of pattern and the two zeros that end the list make 15.
    EXPECT_EQ(std::string(settings.lpstrFilter, 15),
              std::string("TDF\xCC\xA7\xB2\xD9\0*.TDF\0\0", 15));
    EXPECT_EQ(settings.nFilterIndex, 1u);
    EXPECT_EQ(settings.lpstrFile, file);
    EXPECT_EQ(settings.nMaxFile, 260u);
    EXPECT_EQ(settings.lpstrFileTitle, title);
    EXPECT_EQ(settings.nMaxFileTitle, 260u);
    EXPECT_EQ(settings.Flags, static_cast<DWORD>(OFN_FILEMUSTEXIST));
    // Everything else is zero.
    OPENFILENAMEA rest = settings;
    // The fields checked above are cleared in a copy, and the remaining bytes are compared with
    // zeros. Any leftover 0x5A fails the test, also in the fields that lie past lStructSize. A
    // field newly set by the function needs its own check and its own line here.
    rest.lStructSize = 0;
    rest.hwndOwner = nullptr;
    rest.lpstrFilter = nullptr;
    rest.nFilterIndex = 0;
    rest.lpstrFile = nullptr;
    rest.nMaxFile = 0;
    rest.lpstrFileTitle = nullptr;
    rest.nMaxFileTitle = 0;
    rest.Flags = 0;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&rest), sizeof rest),
              std::string(sizeof rest, '\0'));
}

TEST(CommandSettings, TheFolderBrowserOffersFileSystemFoldersUnderTheDesktop) {
    HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x99));
    BROWSEINFOA settings;
    std::memset(&settings, 0x5A, sizeof settings);
    fillFolderBrowserSettings(settings, owner);
    EXPECT_EQ(settings.hwndOwner, owner);
    EXPECT_STREQ(settings.lpszTitle,
                 "\xB4\xB8\xBD\xCE\xDF\xB0\xC4\x90\xE6\x82\xCC\x91\x49\x91\xF0");
    EXPECT_EQ(settings.ulFlags, static_cast<UINT>(BIF_RETURNONLYFSDIRS));
    // The byte comparison also covers pidlRoot, where null puts the desktop at the root of the
    // tree, and lpfn, where null means no callback.
    BROWSEINFOA rest = settings;
    rest.hwndOwner = nullptr;
    rest.lpszTitle = nullptr;
    rest.ulFlags = 0;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&rest), sizeof rest),
              std::string(sizeof rest, '\0'));
}

TEST_F(CommandsTest, ImportReadsTheChosenFileIntoTheListAndTellsTheUser) {
    const std::vector<Row> expected = recordedImportRows(routeFile);
    FileDialogSeen dialog;
    NoticeSeen notice;
    // The answers are used in the order the dialogs open: the file dialog first, then the notice.
    // A third dialog would be cancelled and counted as unexpected.
    DialogScript script({chooseFile(routeFile, &dialog), acknowledgeNotice(&notice)});
    command(40001);
    EXPECT_EQ(script.answered(), 2u);
    EXPECT_EQ(script.unexpected(), 0u);
    EXPECT_FALSE(script.timedOut());

    EXPECT_EQ(dialog.owner, mainWindow);
    EXPECT_EQ(dialog.filter, "TDF\xCC\xA7\xB2\xD9");
    EXPECT_TRUE(dialog.readOnlyBox);

    const std::vector<Row> rows = listRows(resultLogView);
    EXPECT_EQ(rows, expected);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), (Row{routeFile, textImport, textSuccess}));
    EXPECT_EQ(notice.text, noticeImportDone);
    EXPECT_EQ(notice.caption, "Stavora Desktop");
    EXPECT_EQ(notice.icon, nullptr);
    // The final row has to be added after the notice closes: an import that ends with 2 rows shows
    // 1 while its notice is open.
    EXPECT_EQ(notice.rowsWhileOpen, rows.size() - 1) << "the last row follows the notice";
    EXPECT_EQ(registryCount(), 1);
}

TEST_F(CommandsTest, CancellingTheFileDialogChangesNothing) {
    DialogScript script({cancel()});
    command(40001);
    EXPECT_EQ(script.answered(), 1u);
    EXPECT_EQ(SendMessageA(resultLogView, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(registryCount(), 0);
}

TEST_F(CommandsTest, TheFileDialogRefusesANameThatDoesNotExist) {
    HWND fileDialog = nullptr;
    HWND complaintOwner = nullptr;
    // The second box opens on top of the first, while the file dialog is still handling OK, so
    // both answers are used within one command.
    DialogScript script({
        [&](HWND dialog) {
            fileDialog = dialog;
            chooseFile(folder.path() + "\\absent.tdf", nullptr)(dialog);
        },
        [&](HWND complaint) {  // the dialog's own message, over it
            complaintOwner = GetWindow(complaint, GW_OWNER);
            pressButton(complaint, IDOK);
            // Closing the complaint only leads back to the file dialog, which stays open for
            // another name. Without this cancel the command would not return until the script
            // timed out.
            pressButton(fileDialog, IDCANCEL);
        },
    });
    command(40001);
    EXPECT_EQ(script.answered(), 2u);
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(complaintOwner, fileDialog);
    EXPECT_EQ(SendMessageA(resultLogView, LVM_GETITEMCOUNT, 0, 0), 0);
}

struct BrowserSeen {
    HWND owner = nullptr;
    bool titleShown = false;
};

// Picks the root of the tree, which is the desktop, so the export folder does not depend on what
// the browser selects at first. `seen` is written without a null check and must outlive the
// script.
DialogAnswer confirmDesktop(BrowserSeen* seen) {
    return [seen](HWND dialog) {
        seen->owner = GetWindow(dialog, GW_OWNER);
        seen->titleShown = childWithText(dialog, exportFolderTitle) != nullptr;
        HWND tree = childOfClass(dialog, "SysTreeView32");
        if (tree) {
            HTREEITEM root =
                reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
        }
        pressButton(dialog, IDOK);
    };
}

TEST_F(CommandsTest, ExportWritesTheDatabaseIntoTheChosenFolder) {
    {
        // The import shows its own notice, which needs an answer. The inner scope ends this script
        // before the one for the export begins, so each dialog meets the answers meant for it.
        NoticeSeen imported;
        DialogScript script({acknowledgeNotice(&imported)});
        ASSERT_TRUE(importRouteFile(routeFile.c_str()));
    }
    // The same database, written by the core into a folder of the test's own.
    TempFolder reference;
    {
        // The recorder takes the reports while the reference is written. Recording stops before
        // the command below, whose row and notice belong to the window.
        ReportRecorder quiet;
        startRecording(quiet);
        ASSERT_TRUE(exportDatabase(reference.path().c_str()));
        stopRecording(quiet);
    }
    const std::string database = desktopFolder() + "\\StavoraDB.PDB";
    // This is the real desktop of the account running the tests: a file of this name there is
    // deleted before and after. Removing it first means that the file compared below can only come
    // from this command.
    DeleteFileA(database.c_str());
    // The import above has already put rows in the list, so the export is checked as one row more
    // than this count.
    size_t rowsBefore = listRows(resultLogView).size();

    BrowserSeen browser;
    NoticeSeen notice;
    DialogScript script({confirmDesktop(&browser), acknowledgeNotice(&notice)});
    command(40002);
    EXPECT_EQ(script.answered(), 2u);
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(browser.owner, mainWindow);
    EXPECT_TRUE(browser.titleShown);
    EXPECT_EQ(notice.text, noticeExportDone);
    EXPECT_EQ(notice.icon, nullptr);

    const std::vector<Row> rows = listRows(resultLogView);
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    EXPECT_EQ(rows.back(), (Row{database, textExport, textSuccess}));
    bool exists = false;
    EXPECT_EQ(readFile(database, &exists), readFile(reference.path() + "\\StavoraDB.PDB"));
    EXPECT_TRUE(exists);
    DeleteFileA(database.c_str());
}

TEST_F(CommandsTest, CancellingTheFolderBrowserWritesNothing) {
    const std::string database = desktopFolder() + "\\StavoraDB.PDB";
    DeleteFileA(database.c_str());
    DialogScript script({cancel()});
    command(40002);
    EXPECT_EQ(script.answered(), 1u);
    EXPECT_EQ(SendMessageA(resultLogView, LVM_GETITEMCOUNT, 0, 0), 0);
    // Starts true so that the check passes only if readFile reports the file as missing.
    bool exists = true;
    readFile(database, &exists);
    EXPECT_FALSE(exists);
}

TEST_F(CommandsTest, ExportingAnEmptyStoreWarns) {
    BrowserSeen browser;
    NoticeSeen notice;
    DialogScript script({confirmDesktop(&browser), acknowledgeNotice(&notice)});
    command(40002);
    EXPECT_EQ(notice.text, noticeExportEmpty);
    // Stock icons are shared, so loading the same one again gives the same handle and comparing
    // handles is enough.
    EXPECT_EQ(notice.icon, LoadIconA(nullptr, IDI_EXCLAMATION));
    const std::vector<Row> rows = listRows(resultLogView);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Row{desktopFolder() + "\\StavoraDB.PDB", textExport, textExportEmptyRow}));
    EXPECT_EQ(notice.rowsWhileOpen, 0u);
}

// The cursor on the program's thread, looked at whenever the result list gets a row and while
// a notice is open.
struct CursorsSeen {
    // One entry for each row inserted and for each notice opened, in order, so the lengths check
    // how many there were as well as which cursor was shown.
    std::vector<HCURSOR> atRows, atNotices;
};

// A window procedure gets no context of the test's own, so the place to record into is a global.
// While it is null, watchRows only passes messages on.
CursorsSeen* cursorsSeen = nullptr;
// The list's own procedure, to which watchRows forwards each message; it is also what the test
// puts back afterwards.
WNDPROC listProcedure = nullptr;

// Stands in for the result list's procedure during a command. It notes the cursor before the row
// goes in, and the list lives on the test's thread, so GetCursor gives the cursor the program has
// set. Only the ANSI insert message is counted.
LRESULT CALLBACK watchRows(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == LVM_INSERTITEMA && cursorsSeen) cursorsSeen->atRows.push_back(GetCursor());
    return CallWindowProcA(listProcedure, list, message, wParam, lParam);
}

// The system cursors the test tells apart, by name, so a failure says which cursor was seen.
std::string cursorName(HCURSOR cursor) {
    const struct {
        LPCSTR id;
        const char* name;
    } known[] = {{IDC_WAIT, "wait"}, {IDC_ARROW, "arrow"}, {IDC_CROSS, "cross"}};
    for (const auto& k : known) {
        // System cursors are shared, so LoadCursorA returns the same handle each time and handles
        // can be compared.
        if (cursor == LoadCursorA(nullptr, k.id)) return k.name;
    }
    return cursor ? "another cursor" : "no cursor";
}

std::vector<std::string> cursorNames(const std::vector<HCURSOR>& cursors) {
    std::vector<std::string> names;
    for (HCURSOR cursor : cursors) names.push_back(cursorName(cursor));
    return names;
}

struct BusyCase {
    const char* what;
    WORD command;
    const char* routeMap;  // the imported route file's route map; null for an export
    bool storeFilled;      // an export: a route is imported before
    // The result text of the last row in the list once the operation has ended.
    const char* finalResult;
};

// 路線名=線, 路線図=MAP, nothing else.
std::string routeWithMap(const std::string& routeMap) {
    // The bytes are Shift-JIS. A hex escape runs on as long as hex digits follow; here the second
    // bytes H and } are not hex digits and so end it. A second byte that is one would need its own
    // escape or a split literal.
    return "[\x98H\x90\xFC]\r\n\x98H\x90\xFC\x96\xBC=\x90\xFC\r\n\x98H\x90\xFC\x90}=" + routeMap +
           "\r\n";
}

// The wait cursor from the start of the import or export to its end: at every row, also those
// added while the file is read and the one after the notice; the arrow while a notice is open;
// afterwards the cursor from before the operation, whether it succeeded or failed. The mouse is
// kept off the program's windows, so that only the program sets the cursor.
TEST_F(CommandsTest, ImportAndExportShowTheWaitCursorUntilTheyEnd) {
    // The file absent.bmp is not created, and the import is still expected to succeed. The file
    // notes.bmp exists but holds plain text, and that import is expected to fail. Both must show
    // the same cursors.
    const BusyCase cases[] = {
        {"import, its route map missing", 40001, "absent.bmp", false, textSuccess},
        {"import, its route map no picture", 40001, "notes.bmp", false, textFailure},
        {"export", 40002, nullptr, true, textSuccess},
        {"export of an empty store", 40002, nullptr, false, textExportEmptyRow},
    };
    // The cross is neither the wait cursor nor the arrow, so a cursor put back afterwards can be
    // told from one the operation left behind.
    const HCURSOR before = LoadCursorA(nullptr, IDC_CROSS);
    ASSERT_NE(before, nullptr);
    writeFile(folder.path() + "\\notes.bmp", "not a picture");
    SetWindowPos(mainWindow, nullptr, 0, 0, 600, 450, SWP_NOZORDER);
    // The last pixel at the bottom right, for example 1023, 767 on a 1024 by 768 screen, well
    // clear of the main window placed at the top left.
    const POINT away = {GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
    ASSERT_TRUE(SetCursorPos(away.x, away.y));
    const std::string database = desktopFolder() + "\\StavoraDB.PDB";

    for (const BusyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty store; without this the last case would export the route
        // imported for the one before. The list keeps its rows, which is why only the last row is
        // checked.
        registryReleaseAll();
        if (c.storeFilled) {
            NoticeSeen imported;
            // This import runs before watchRows is installed, so its rows and notice do not enter
            // the counts.
            DialogScript script({acknowledgeNotice(&imported)});
            ASSERT_TRUE(importRouteFile(routeFile.c_str()));
        }
        const std::string route = folder.path() + "\\mapped.tdf";
        if (c.routeMap) writeFile(route, routeWithMap(c.routeMap));

        CursorsSeen seen;
        NoticeSeen notice;
        const DialogAnswer acknowledge = acknowledgeNotice(&notice);
        BrowserSeen browser;
        // The cursor the operation starts from, set as the dialog closes.
        const DialogAnswer chosen =
            c.routeMap ? chooseFile(route, nullptr) : confirmDesktop(&browser);
        DialogScript script({
            [&](HWND dialog) {
                SetCursor(before);
                chosen(dialog);
            },
            [&](HWND box) {
                // Read before the box is acknowledged, while it is still open.
                seen.atNotices.push_back(GetCursor());
                acknowledge(box);
            },
        });
        cursorsSeen = &seen;
        listProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(resultLogView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchRows)));
        command(c.command);
        // The list gets its own procedure back before `seen` goes out of scope and before the next
        // case installs watchRows again; otherwise watchRows would be saved as its own predecessor
        // and call itself without end.
        SetWindowLongPtrA(resultLogView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProcedure));
        cursorsSeen = nullptr;
        // Taken straight after the command, before other calls have a chance to change the cursor.
        const HCURSOR after = GetCursor();
        DeleteFileA(database.c_str());

        EXPECT_EQ(script.answered(), 2u);
        EXPECT_FALSE(script.timedOut());
        const std::vector<Row> rows = listRows(resultLogView);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().result, c.finalResult);
        // An import adds a row while it reads the file, another after its notice.
        const std::vector<std::string> atRows(c.routeMap ? 2 : 1, "wait");
        EXPECT_EQ(cursorNames(seen.atRows), atRows);
        EXPECT_EQ(cursorNames(seen.atNotices), std::vector<std::string>{"arrow"});
        EXPECT_EQ(cursorName(after), "cross") << "the cursor from before the operation";
        POINT pointer = {};
        GetCursorPos(&pointer);
        DWORD owner = 0;
        // Guards the test against a mouse moved while it ran. If no window lies under the pointer,
        // `owner` stays 0 and the check passes.
        GetWindowThreadProcessId(WindowFromPoint(pointer), &owner);
        EXPECT_NE(owner, GetCurrentProcessId()) << "the mouse came over the program's windows";
    }
}

struct AboutSeen {
    std::string caption;
    RECT frame = {};
    bool iconShown = false;
    // The expected texts that were found, in the order they were looked for and not in the order
    // of the controls.
    std::vector<std::string> texts;
    HWND owner = nullptr;
};

// Looks at the About dialog once it is up, then ends it with `close`.
DialogAnswer inspectAbout(AboutSeen* seen, void (*close)(HWND)) {
    return [seen, close](HWND dialog) {
        seen->caption = windowText(dialog);
        GetWindowRect(dialog, &seen->frame);
        seen->owner = GetWindow(dialog, GW_OWNER);
        for (const char* text : {"OK", "Stavora Desktop Version 1.0"}) {
            if (childWithText(dialog, text)) seen->texts.push_back(text);
        }
        HWND icon = nullptr;
        for (HWND child = GetWindow(dialog, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            // The low style bits give the kind of a static control. The window class is not
            // checked, and a later match replaces an earlier one.
            if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) icon = child;
        }
        seen->iconShown = icon && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
        close(dialog);
    };
}

struct AboutCloser {
    const char* how;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*close)(HWND dialog);
};

TEST_F(CommandsTest, TheAboutDialogEndsWithOneWhicheverWayItIsClosed) {
    // The keys are posted, not sent, because it is the dialog's message loop that turns Enter and
    // Esc into IDOK and IDCANCEL; a sent message would bypass it. They go to the control with the
    // focus, or to the dialog when there is none. SC_CLOSE becomes WM_CLOSE, which the dialog
    // manager turns into IDCANCEL.
    const AboutCloser closers[] = {
        {"OK button", [](HWND d) { pressButton(d, IDOK); }},
        {"cancel", [](HWND d) { pressButton(d, IDCANCEL); }},
        {"Enter",
         [](HWND d) { PostMessageA(GetFocus() ? GetFocus() : d, WM_KEYDOWN, VK_RETURN, 0); }},
        {"Esc",
         [](HWND d) { PostMessageA(GetFocus() ? GetFocus() : d, WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"close box", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    // Places the window so that the centred dialog should fit on the screen. The position checked
    // below is then pure centring, with no shift at a screen edge.
    SetWindowPos(mainWindow, nullptr, 100, 80, 500, 400, SWP_NOZORDER);
    for (const AboutCloser& closer : closers) {
        SCOPED_TRACE(closer.how);
        AboutSeen seen;
        DialogScript script({inspectAbout(&seen, closer.close)});
        // The dialog is opened directly and not through the menu command, because only this call
        // gives the value it ended with. DialogBoxParamA itself returns 0 or -1 when it cannot
        // open the dialog, so 1 also rules that out.
        INT_PTR result = DialogBoxParamA(appInstance, "AboutBox", mainWindow, aboutBoxProc, 0);
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(seen.caption, "Stavora Desktop version information");
        EXPECT_EQ(seen.owner, mainWindow);
        EXPECT_EQ(seen.texts, (std::vector<std::string>{"OK", "Stavora Desktop Version 1.0"}));
        EXPECT_TRUE(seen.iconShown);
        // Centred over the main window.
        RECT owner;
        GetWindowRect(mainWindow, &owner);
        const int dw = seen.frame.right - seen.frame.left, dh = seen.frame.bottom - seen.frame.top;
        // With the window at left 100 and 500 wide, a dialog 300 wide would start at 100 + (500 -
        // 300) / 2 = 200.
        EXPECT_EQ(seen.frame.left, owner.left + (owner.right - owner.left - dw) / 2);
        EXPECT_EQ(seen.frame.top, owner.top + (owner.bottom - owner.top - dh) / 2);
    }
}

// Filled by the timer procedure, which has no parameter for passing a test's own data.
HWND focusInAbout = nullptr;

void CALLBACK noteFocusAndClose(HWND dialog, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until it is killed, so it is stopped before the dialog starts to close.
    KillTimer(dialog, id);
    focusInAbout = GetFocus();
    pressButton(dialog, IDOK);
}

TEST_F(CommandsTest, TheAboutCommandOpensTheDialogWithTheFocusOnOk) {
    HWND okButton = nullptr;
    DialogScript script({[&](HWND dialog) {
        okButton = GetDlgItem(dialog, IDOK);
        // Looked at once the dialog manager has placed the focus.
        SetTimer(dialog, 1, 50, noteFocusAndClose);
    }});
    focusInAbout = nullptr;
    command(1100);
    EXPECT_EQ(script.answered(), 1u);
    EXPECT_FALSE(script.timedOut());
    ASSERT_NE(okButton, nullptr);
    EXPECT_EQ(focusInAbout, okButton);
}

// An owner's rectangle, the size of the dialog and the top left corner expected for it.
struct Placement {
    RECT owner;  // left, top, right, bottom
    int dialogWidth, dialogHeight;
    int x, y;
};

TEST(CenterOverOwner, KeepsTheDialogOnTheScreenWhereItFits) {
    prepareProgram();
    HDC screen = GetDC(nullptr);
    const int sw = GetDeviceCaps(screen, HORZRES), sh = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    // The expected positions are written for this size, so on another screen the test stops here
    // instead of failing case by case.
    ASSERT_EQ(sw, 1024) << "the cases assume a screen 1024 pixels wide";
    ASSERT_EQ(sh, 768);
    // Third case: 900 + (100 - 331) / 2 = 785, and 785 + 331 passes 1024, so x becomes 693. A
    // dialog larger than the screen lines up with the right or bottom edge and gets a negative
    // corner, so that edge wins over the left or top one: 1024 - 1100 = -76 and 768 - 900 = -132.
    // In the first case rounding down would give 384 instead of 385.
    const Placement cases[] = {
        {{500, 100, 600, 200}, 331, 50, 385, 125},          // -231 / 2 truncates to -115
        {{-300, 100, -100, 300}, 331, 50, 0, 175},          // off the left edge
        {{900, 100, 1000, 300}, 331, 50, 1024 - 331, 175},  // past the right edge
        {{200, 0, 1224, 300}, 1100, 50, -76, 125},          // wider than the screen
        {{100, -400, 300, -200}, 100, 80, 150, 0},          // off the top
        {{100, 700, 300, 900}, 100, 80, 150, 768 - 80},     // past the bottom
        {{100, 100, 300, 900}, 100, 900, 150, -132},        // taller than the screen
    };
    for (const Placement& c : cases) {
        // Bare popups have no caption or frame to impose a minimum size, and without WS_VISIBLE
        // they do not appear on the screen.
        HWND owner = CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, c.owner.left, c.owner.top,
                                     c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        HWND dialog =
            CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, 0, 0, c.dialogWidth, c.dialogHeight,
                            owner, nullptr, GetModuleHandleA(nullptr), nullptr);
        RECT before;
        GetWindowRect(dialog, &before);
        // Confirms that the window really has the size the case assumes, even when it is larger
        // than the screen; the expected corners depend on it.
        ASSERT_EQ(before.right - before.left, c.dialogWidth);
        centerOverOwner(dialog, owner);
        RECT after;
        GetWindowRect(dialog, &after);
        EXPECT_EQ(after.left, c.x) << c.owner.left << "," << c.owner.top;
        EXPECT_EQ(after.top, c.y) << c.owner.left << "," << c.owner.top;
        EXPECT_EQ(after.right - after.left, c.dialogWidth);
        EXPECT_EQ(after.bottom - after.top, c.dialogHeight);
        // The dialog goes first: destroying the owner destroys the windows it owns, which would
        // leave this handle dead.
        DestroyWindow(dialog);
        DestroyWindow(owner);
    }
}

}  // namespace
