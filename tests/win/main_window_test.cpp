// The main window as the program creates it: menu, status bar, result list, layout, closing,
// and the message loop's keyboard shortcut.
#include "app/main_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/app_texts.h"
#include "app/window_state.h"
#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "log/report.h"
#include "store/route.h"
#include "tests/win/app_support.h"
#include "tests/win/win_support.h"

namespace {

// A fresh fixture is built for each TEST_F, so a new session starts before the body and ends after
// it, even when an ASSERT leaves the body early.
struct MainWindowTest : ::testing::Test {
    MainWindowSession session;
};

// A class name longer than 63 characters comes back cut, and a failed call leaves the zeroed
// buffer as it was, so the result is then empty.
std::string className(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

RECT rectInClient(HWND child, HWND parent) {
    RECT r;
    GetWindowRect(child, &r);
    // The RECT is mapped as two points, left/top and right/bottom, from the screen to the parent's
    // client area, so that it can be compared with GetClientRect's sizes.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// One expected menu entry; popup is 0 for File and 1 for Help, and entries of the same popup must
// be listed in the order they have on screen.
struct MenuItem {
    int popup;
    const char* text;  // null for a separator
    UINT id;
};

TEST_F(MainWindowTest, StartsWithItsTitleMenusAndAnEmptyList) {
    EXPECT_EQ(windowText(mainWindow), "Stavora Desktop");
    EXPECT_EQ(className(mainWindow), "Stavora Desktop");
    // WS_VISIBLE depends on whether the window is shown and WS_CLIPSIBLINGS is added by the system
    // to a top-level window, so both are masked out before the comparison.
    EXPECT_EQ(
        static_cast<DWORD>(GetWindowLongA(mainWindow, GWL_STYLE)) & ~WS_VISIBLE & ~WS_CLIPSIBLINGS,
        static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(GetClassLongA(mainWindow, GCL_STYLE), static_cast<DWORD>(CS_HREDRAW | CS_VREDRAW));
    // A class background may be a system colour's index plus one in place of a brush handle; the
    // one added keeps index 0 apart from null.
    EXPECT_EQ(GetClassLongPtrA(mainWindow, GCLP_HBRBACKGROUND), COLOR_WINDOW + 1);
    EXPECT_NE(GetClassLongPtrA(mainWindow, GCLP_HICON), 0);
    EXPECT_NE(GetClassLongPtrA(mainWindow, GCLP_HICONSM), 0);

    HMENU menu = GetMenu(mainWindow);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    char text[64];
    const char* popups[] = {"&File", "&Help"};
    for (int i = 0; i < 2; ++i) {
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, popups[i]);
    }
    const MenuItem items[] = {{0, "&Import...", 40001},
                              // "時刻表ﾃﾞｰﾀから作成 (&GTFS)..."
                              {0,
                               "\x8E\x9E\x8D\x8F\x95\x5C\xC3\xDE\xB0\xC0\x82\xA9\x82\xE7\x8D\xEC"
                               "\x90\xAC (&GTFS)...",
                               40004},
                              {0, "&Export...", 40002},
                              {0, nullptr, 0},
                              {0, "E&xit", 1000},
                              {1, "&About...", 1100}};
    // The next position to check in each popup. The five File entries take positions 0 to 4, the
    // separator at 3, while About takes 0 of its own popup.
    int position[2] = {0, 0};
    for (const MenuItem& item : items) {
        HMENU popup = GetSubMenu(menu, item.popup);
        int at = position[item.popup]++;
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        // GetMenuItemInfoA writes the text's length back into cch, so the size must be set anew
        // for each entry.
        info.cch = sizeof text;
        ASSERT_TRUE(GetMenuItemInfoA(popup, at, TRUE, &info));
        if (!item.text) {
            EXPECT_TRUE(info.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_STREQ(text, item.text);
        EXPECT_EQ(info.wID, item.id);
    }
    // The counters now hold how many entries were checked, 5 and 1, so an entry added to either
    // menu without a row in the table fails here.
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 0)), position[0]);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 1)), position[1]);

    ASSERT_TRUE(IsWindow(statusBar));
    EXPECT_EQ(className(statusBar), "msctls_statusbar32");
    EXPECT_EQ(GetDlgCtrlID(statusBar), 3);
    const DWORD barStyle = WS_CHILD | WS_VISIBLE | WS_DLGFRAME;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(statusBar, GWL_STYLE)) & barStyle, barStyle);
    EXPECT_EQ(windowText(statusBar), "");

    ASSERT_TRUE(IsWindow(resultLogView));
    EXPECT_EQ(className(resultLogView), "SysListView32");
    EXPECT_EQ(GetDlgCtrlID(resultLogView), 4);
    // The whole style word is compared, so one bit more or less fails, whereas the status bar
    // above is asked just for three bits.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(resultLogView, GWL_STYLE)), 0x50010A09u);
    EXPECT_TRUE(GetWindowLongA(resultLogView, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(SendMessageA(resultLogView, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(registryCount(), 0);
}

struct Size {
    int width, height;
};

// A borderless popup stands in for the main window, so its client area is exactly the size asked
// for and odd sizes can be tried. At 403 x 301 the columns are 100, 100 and 199 wide, and the list
// is 151 high starting at 151.
TEST(ResultLogColumns, ShareTheClientWidthAndTheListStartsInTheLowerHalf) {
    prepareProgram();
    const Size sizes[] = {{400, 300}, {403, 301}, {641, 479}, {1021, 7}};
    const char* headers[] = {columnNameHeader, columnOperationHeader, columnResultHeader};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        HWND parent =
            CreateWindowExA(0, "STATIC", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, size.width,
                            size.height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        appInstance = GetModuleHandleA(nullptr);
        createResultLogView(parent);
        RECT r = rectInClient(resultLogView, parent);
        const int w = size.width, h = size.height;
        EXPECT_EQ(r.left, 0);
        // The half is rounded up for both the top and the height: a height of 7 gives 4 and 4, so
        // with an odd height the list reaches one pixel below its parent.
        EXPECT_EQ(r.top, h - h / 2);
        EXPECT_EQ(r.right - r.left, w);
        EXPECT_EQ(r.bottom - r.top, h - h / 2);

        // The last column takes what the two quarters leave, less 4, and so absorbs the division's
        // remainder: 1021 gives 255, 255 and 507.
        const int widths[] = {w / 4, w / 4, w - (2 * (w / 4) + 4)};
        HWND header = reinterpret_cast<HWND>(SendMessageA(resultLogView, LVM_GETHEADER, 0, 0));
        EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 3);
        for (int i = 0; i < 3; ++i) {
            char text[64] = {};
            LVCOLUMNA column = {};
            column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
            column.pszText = text;
            column.cchTextMax = sizeof text;
            ASSERT_TRUE(
                SendMessageA(resultLogView, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column)));
            EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
            EXPECT_EQ(column.cx, widths[i]) << "column " << i;
            EXPECT_STREQ(text, headers[i]);
        }
        // The list goes before its parent, because destroying the parent takes its children along
        // and would leave resultLogView naming a window already gone.
        destroyResultLogView();
        DestroyWindow(parent);
    }
}

TEST_F(MainWindowTest, AfterAResizeTheListFillsAllButTheStatusBar) {
    const Size sizes[] = {{640, 480}, {333, 222}, {901, 651}, {200, 120}};
    for (const Size& size : sizes) {
        // SetWindowPos sends the size messages before it returns, so the layout can be measured at
        // once without running a message loop.
        SetWindowPos(mainWindow, nullptr, 10, 10, size.width, size.height, SWP_NOZORDER);
        RECT client;
        GetClientRect(mainWindow, &client);
        RECT bar;
        GetWindowRect(statusBar, &bar);
        const int barHeight = bar.bottom - bar.top;
        ASSERT_GT(barHeight, 3);
        RECT list = rectInClient(resultLogView, mainWindow);
        SCOPED_TRACE(std::to_string(client.right) + " x " + std::to_string(client.bottom));
        EXPECT_EQ(list.left, 0);
        EXPECT_EQ(list.top, 0);
        EXPECT_EQ(list.right, client.right);
        // The list runs 3 pixels under the status bar: with a client height of 200 and a bar of 20
        // its bottom is at 183. The bar must be higher than 3 for this to leave the list short of
        // the client's bottom.
        EXPECT_EQ(list.bottom, client.bottom - barHeight + 3);
        EXPECT_EQ(rectInClient(statusBar, mainWindow).bottom, client.bottom);
    }
}

TEST_F(MainWindowTest, RowsAppearInCallOrderAndTheNewestStaysInView) {
    char name[32];
    std::vector<Row> expected;
    for (int i = 0; i < 80; ++i) {
        // Row 40 gets an empty name: an empty format writes just the terminator and the number is
        // ignored.
        wsprintfA(name, i == 40 ? "" : "route%02d.tdf", i);
        addLogRow(name, "\xB2\xDD\xCE\xDF\xB0\xC4", i % 2 ? "\x90\xAC\x8C\xF7" : "\x8E\xB8\x94s");
        expected.push_back(
            {name, "\xB2\xDD\xCE\xDF\xB0\xC4", i % 2 ? "\x90\xAC\x8C\xF7" : "\x8E\xB8\x94s"});
        std::fill(name, name + sizeof name, 'x');  // the list keeps its own copy
    }
    EXPECT_EQ(listRows(resultLogView), expected);
    int top = static_cast<int>(SendMessageA(resultLogView, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(resultLogView, LVM_GETCOUNTPERPAGE, 0, 0));
    EXPECT_GT(top, 0);
    // The count per page covers fully visible rows, and the 1 allows for a row cut by the lower
    // edge. With top 60 and 19 per page, rows 60 to 78 are whole and row 79, the last, is partly
    // shown.
    EXPECT_GE(top + perPage + 1, 80) << "the last row is at least partly visible";
}

// "登録数を超えました。\nこれ以上登録できません。": two lines, as a message box shows them.
const char registryFullNotice[] =
    "\x93o\x98^\x90\x94\x82\xF0\x92\xB4\x82\xA6\x82\xDC\x82\xB5\x82\xBD\x81"
    "B\n\x82\xB1\x82\xEA\x88\xC8\x8F\xE3\x93o\x98^\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81"
    "B";

struct NoticeCase {
    NoticeKind kind;
    bool exclamation;
};

TEST_F(MainWindowTest, NoticesAreMessageBoxesOwnedByTheMainWindow) {
    const NoticeCase cases[] = {{NoticeKind::information, false}, {NoticeKind::warning, true}};
    for (const NoticeCase& c : cases) {
        NoticeSeen seen;
        // The script has to be in place before showNotice, since a message box does not return
        // until something answers it.
        DialogScript script({acknowledgeNotice(&seen)});
        showNotice(registryFullNotice, c.kind);
        EXPECT_EQ(script.answered(), 1u);
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(seen.caption, "Stavora Desktop");
        EXPECT_EQ(seen.text, registryFullNotice);
        EXPECT_EQ(seen.owner, mainWindow);
        if (c.exclamation) {
            // Loaded with a null instance, the icon is the system's shared one, so comparing
            // handles is enough to recognise it.
            EXPECT_EQ(seen.icon, LoadIconA(nullptr, IDI_EXCLAMATION));
        } else {
            EXPECT_EQ(seen.icon, nullptr);
        }
    }
}

// Records the order in which windows are destroyed.
std::vector<HWND> destroyed;
// The hook is told before a window is destroyed, with its handle in wParam. The call is passed on
// and its result returned, because a nonzero result would stop the destruction.
LRESULT CALLBACK recordDestruction(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_DESTROYWND) destroyed.push_back(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// An ASSERT in a helper ends just the helper, not the test that called it, so the caller checks
// the registry's count itself.
void importSample(const TempFolder& folder) {
    copyFolderFiles(sourceFolder() + "\\examples\\sample", folder.path());
    NoticeSeen seen;
    DialogScript script({acknowledgeNotice(&seen)});
    ASSERT_TRUE(importRouteFile((folder.path() + "\\minato.tdf").c_str()));
}

struct EndCase {
    const char* how;
    void (*end)();
    bool childrenFirst;  // the close box destroys the children itself, Exit leaves it to the system
};

TEST_F(MainWindowTest, CloseBoxAndExitEndTheProgramAndReleaseTheRoutes) {
    const EndCase cases[] = {
        {"close box", [] { SendMessageA(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0); }, true},
        {"Exit", [] { SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(1000, 0), 0); }, false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.how);
        // The first case has destroyed the main window, so the second needs a new one.
        if (!IsWindow(mainWindow)) createMainWindow(GetModuleHandleA(nullptr), SW_SHOW);
        TempFolder folder;
        importSample(folder);
        ASSERT_EQ(registryCount(), 1);
        // The handles are copied because the close box sets resultLogView to null, and the checks
        // below still need the old values.
        HWND window = mainWindow, bar = statusBar, list = resultLogView;

        // Windows destroyed while the import's notice was open must not count in the order.
        destroyed.clear();
        HHOOK hook = SetWindowsHookExA(WH_CBT, recordDestruction, nullptr, GetCurrentThreadId());
        c.end();
        UnhookWindowsHookEx(hook);

        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(IsWindow(bar));
        EXPECT_FALSE(IsWindow(list));
        EXPECT_EQ(registryCount(), 0);
        EXPECT_EQ(drainMessages(), 0) << "the loop ends with code 0";
        if (c.childrenFirst) {
            // Bounded by what was recorded, so that with fewer than three windows the comparison
            // fails instead of reading past the end.
            std::vector<HWND> order(destroyed.begin(),
                                    destroyed.begin() + std::min<size_t>(3, destroyed.size()));
            EXPECT_EQ(order, (std::vector<HWND>{bar, list, window}));
            EXPECT_EQ(resultLogView, nullptr);
        } else {
            ASSERT_FALSE(destroyed.empty());
            EXPECT_EQ(destroyed[0], window);
            // After Exit the variable still holds the old handle. A non-null resultLogView is thus
            // no sign of a living list; IsWindow tells.
            EXPECT_EQ(resultLogView, list);
        }
    }
}

TEST_F(MainWindowTest, AnEditedRowKeepsItsText) {
    addLogRow("minato.tdf", "\xB2\xDD\xCE\xDF\xB0\xC4", "\x90\xAC\x8C\xF7");
    // A list view lets a label be edited only while it has the focus.
    SetFocus(resultLogView);
    HWND edit = reinterpret_cast<HWND>(SendMessageA(resultLogView, LVM_EDITLABELA, 0, 0));
    ASSERT_NE(edit, nullptr) << "the list allows editing a row's first column";
    SetWindowTextA(edit, "renamed.tdf");
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    SetFocus(mainWindow);  // ends the edit, if the key did not
    drainMessages();
    EXPECT_EQ(SendMessageA(resultLogView, LVM_GETEDITCONTROL, 0, 0), 0) << "the edit has ended";
    // A list view keeps an edited label only if its parent accepts the text when the edit ends, so
    // the old name shows that the window does not accept it.
    EXPECT_EQ(listRows(resultLogView)[0].name, "minato.tdf");
}

// Called from the loop under test when it dispatches the timer's message. The code 99 differs from
// the expected 0, so a lost key fails the test instead of hanging it.
void CALLBACK giveUp(HWND, UINT, UINT_PTR, DWORD) {
    PostQuitMessage(99);
}

// Runs the real message loop with the program's accelerators until the window ends or, when
// the key does not reach it, until the watchdog gives up.
int runLoopWithKeys(HWND focus) {
    HACCEL accelerators = LoadAcceleratorsA(GetModuleHandleA(nullptr), "GENERIC");
    SetForegroundWindow(mainWindow);
    SetFocus(focus);
    drainMessages();
    EXPECT_EQ(GetFocus(), focus);
    sendKeyChord({VK_CONTROL, 'Q'});
    // With no window the system picks the timer's id, so the returned value is the one KillTimer
    // needs.
    UINT_PTR watchdog = SetTimer(nullptr, 0, 5000, giveUp);
    int code = runMessageLoop(accelerators);
    KillTimer(nullptr, watchdog);
    return code;
}

TEST_F(MainWindowTest, CtrlQEndsTheProgramWithTheFocusOnTheWindow) {
    EXPECT_EQ(runLoopWithKeys(mainWindow), 0);
    EXPECT_FALSE(IsWindow(mainWindow));
}

// The key message is now addressed to the list, so the shortcut works only if the loop translates
// it for the main window and not for the message's own target.
TEST_F(MainWindowTest, CtrlQEndsTheProgramWithTheFocusOnTheList) {
    EXPECT_EQ(runLoopWithKeys(resultLogView), 0);
    EXPECT_FALSE(IsWindow(mainWindow));
}

// The loop's end: WM_QUIT gives the quit message's code; a failed GetMessageA (-1) still ends
// the program with 0, whatever the last message left in the structure.
TEST(MessageLoopEnd, TheExitCodeIsTheQuitCodeOrZero) {
    struct Case {
        BOOL lastGet;
        WPARAM left;
        int code;
    };
    // The same leftover 99 is the exit code after WM_QUIT (0) and is ignored after a failure (-1).
    const Case cases[] = {{0, 0, 0}, {0, 99, 99}, {-1, 0, 0}, {-1, 0x0111, 0}, {-1, 99, 0}};
    for (const Case& c : cases) {
        MSG message = {};
        message.wParam = c.left;
        EXPECT_EQ(loopExitCode(c.lastGet, message), c.code) << c.lastGet << " " << c.left;
    }
}

}  // namespace
