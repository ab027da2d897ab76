// Table dispatch: which handler a message or command reaches, what it receives, and what comes
// back, on real windows and dialogs.
#include "app/dispatch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/tables.h"
#include "app/window_state.h"
#include "tests/win/app_support.h"
#include "tests/win/win_support.h"

namespace {

// Records which handler or dialog procedure a message reached and with what arguments, so the
// dispatch functions can be checked from outside. Tests build small message or command tables from
// numbered recording handlers, route a message through them, and compare the entry left in `calls`
// and the returned value. Default handling is observed through real windows, by the text they
// return, or through a dialog that records what arrives. The last tests put the program's own
// window and dialog procedures through the same kind of check. `calls` is shared, so it is cleared
// before each routing whose calls are examined.
struct Call {
    int handler;
    HWND window;
    UINT message;  // for a command handler: its notification code
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Call> calls;

// Big enough to be cut if anything on the way narrowed the result.
const LRESULT wideResult = sizeof(LRESULT) > 4 ? static_cast<LRESULT>(INTPTR_MAX - 5) : -7;

// Each N yields a separate function, so a table entry can be told from its neighbours. N is also
// subtracted from the result: handler 2 returns -9 where LRESULT has 32 bits, which shows both who
// answered and that the value came back uncut.
template <int N>
LRESULT recordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    calls.push_back({N, window, message, wParam, lParam});
    return wideResult - N;
}

// The command form takes the notification code as an argument of its own, after wParam. It is
// stored in `message`, so one record type serves both kinds of handler.
template <int N>
LRESULT recordCommand(HWND window, WPARAM wParam, UINT notification, LPARAM lParam) {
    calls.push_back({N, window, notification, wParam, lParam});
    return wideResult - N;
}

// A real dialog whose procedure records what DefDlgProcA hands it: the way to see what reached
// a default procedure.
INT_PTR CALLBACK recordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // These two messages are recorded with handler -1, a number no table handler uses. TRUE tells
    // DefDlgProcA that they are dealt with; FALSE leaves the others to its usual handling, which
    // the dialog needs while it is created and destroyed.
    if (message == WM_COMMAND || message == WM_USER + 7) {
        calls.push_back({-1, dialog, message, wParam, lParam});
        return TRUE;
    }
    return FALSE;
}

HWND createRecordingDialog() {
    // A minimal template: a popup dialog with no controls.
    struct {
        DLGTEMPLATE header;
        // A dialog template continues after its header with menu, class and title. A zero word for
        // each means no menu, the standard dialog class and an empty title.
        WORD menu, windowClass, title;
    } blank = {{WS_POPUP, 0, 0, 0, 0, 10, 10}, 0, 0, 0};
    // Creates a modeless dialog, so the call returns at once and no message loop is needed. The
    // caller has to destroy the window.
    return CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &blank.header, nullptr,
                                      recordingDialogProc, 0);
}

HWND createTitledWindow(const char* title) {
    prepareProgram();
    return CreateWindowExA(0, "STATIC", title, WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

TEST(RouteMessage, TheFirstEntryForAllThirtyTwoBitsWinsAndItsResultComesBackWhole) {
    const MessageMapEntry entries[] = {
        {0x10005, recordMessage<1>},  // differs from WM_SIZE only above the low 16 bits
        {WM_SIZE, recordMessage<2>},
        {WM_SIZE, recordMessage<3>},
        {WM_USER, recordMessage<4>},
    };
    const MessageMap map = {4, entries, kindNone};
    // An invented handle is enough here: the handlers just store it, and kindNone calls no default
    // procedure that would use it.
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
    const WPARAM wParam = static_cast<WPARAM>(INTPTR_MAX - 1);
    const LPARAM lParam = -3;

    struct Case {
        UINT message;
        int handler;  // 0: none, the default's 0 comes back
    };
    const Case cases[] = {{WM_SIZE, 2}, {0x10005, 1}, {WM_USER, 4}, {WM_USER + 1, 0}};
    for (const Case& c : cases) {
        calls.clear();
        LRESULT result = routeMessage(map, window, c.message, wParam, lParam);
        if (c.handler == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(calls.empty());
            continue;
        }
        EXPECT_EQ(result, wideResult - c.handler);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].handler, c.handler);
        EXPECT_EQ(calls[0].window, window);
        EXPECT_EQ(calls[0].message, c.message);
        EXPECT_EQ(calls[0].wParam, wParam);
        EXPECT_EQ(calls[0].lParam, lParam);
    }
}

TEST(RouteMessage, AnEmptyTableSendsEverythingToItsDefaultProcedure) {
    HWND window = createTitledWindow("default text");
    const MessageMapEntry entries[] = {{WM_GETTEXT, recordMessage<1>}};
    // The table does contain an entry for WM_GETTEXT, so a count that is zero or negative must
    // keep it from being looked at. A count read as unsigned would turn -1 into a huge number and
    // find the entry.
    for (int32_t count : {0, -1, INT32_MIN}) {
        const MessageMap map = {count, entries, kindWindow};
        char text[64] = {};
        calls.clear();
        LRESULT length =
            routeMessage(map, window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        EXPECT_TRUE(calls.empty()) << count;
        // WM_GETTEXT returns the number of characters copied without the closing null: "default
        // text" has 12.
        EXPECT_EQ(length, 12);
        EXPECT_STREQ(text, "default text");
    }
    DestroyWindow(window);
}

TEST(RouteCommand, OnlyTheLowSixteenBitsMatchAndTheHandlerGetsTheWholeMessage) {
    // 0x70000 | 40001 is 0x79C41, whose low 16 bits are 40001 again, so the first entry matches
    // the menu command and the second is not reached. The message is cut the same way:
    // MAKEWPARAM(1000, EN_CHANGE) is 0x030003E8, which matches 1000, while the handler gets the
    // full value and 0x0300 as its notification.
    const CommandMapEntry entries[] = {
        {0x70000 | 40001, recordCommand<1>},  // the high bits of an identifier are ignored
        {40001, recordCommand<2>},
        {1000, recordCommand<3>},
    };
    const CommandMap map = {3, entries, kindNone};
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x4321));

    struct Case {
        WPARAM wParam;
        LPARAM lParam;
        int handler;
        UINT notification;
    };
    const Case cases[] = {
        {40001, 0, 1, 0},                                    // a menu item
        {MAKEWPARAM(1000, 1), 0, 3, 1},                      // an accelerator
        {MAKEWPARAM(1000, EN_CHANGE), 0x777, 3, EN_CHANGE},  // a control with that identifier
        {MAKEWPARAM(1001, 0), 0, 0, 0},
    };
    for (const Case& c : cases) {
        calls.clear();
        LRESULT result = routeCommand(map, window, c.wParam, c.lParam);
        if (c.handler == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(calls.empty());
            continue;
        }
        EXPECT_EQ(result, wideResult - c.handler);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].handler, c.handler);
        EXPECT_EQ(calls[0].message, c.notification);
        EXPECT_EQ(calls[0].wParam, c.wParam);
        EXPECT_EQ(calls[0].lParam, c.lParam);
    }
}

// DefDlgProcA passes a message on to the dialog's own procedure, so a record with handler -1
// proves that the unmatched command went to the default for dialogs with both parameters
// unchanged.
TEST(RouteCommand, AnUnknownCommandReachesTheDefaultProcedureAsItCame) {
    HWND dialog = createRecordingDialog();
    ASSERT_NE(dialog, nullptr);
    const CommandMapEntry entries[] = {{40001, recordCommand<1>}};
    const CommandMap map = {1, entries, kindDialog};
    calls.clear();
    const WPARAM wParam = MAKEWPARAM(40009, BN_CLICKED);
    const LPARAM lParam = reinterpret_cast<LPARAM>(dialog);
    routeCommand(map, dialog, wParam, lParam);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].handler, -1);  // the dialog's own procedure, through DefDlgProcA
    EXPECT_EQ(calls[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(calls[0].wParam, wParam);
    EXPECT_EQ(calls[0].lParam, lParam);
    DestroyWindow(dialog);
}

TEST(CallDefaultProc, EachKindReachesItsOwnProcedure) {
    HWND window = createTitledWindow("plain window");
    char text[64];
    for (DefaultProcKind kind : {kindWindow, kindMdiFrame}) {
        // Cleared in each round, or the text of the previous kind would satisfy the check even if
        // nothing had been copied.
        std::fill(text, text + sizeof text, '\0');
        EXPECT_EQ(
            callDefaultProc(kind, window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)),
            12)
            << kind;
        EXPECT_STREQ(text, "plain window");
    }
    DestroyWindow(window);

    HWND dialog = createRecordingDialog();
    calls.clear();
    // A private message has no default answer that could be read back, so the arrival is seen in
    // the dialog's record.
    callDefaultProc(kindDialog, dialog, WM_USER + 7, 5, 6);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].wParam, 5u);
    DestroyWindow(dialog);

    // A child of a real MDI client.
    HWND frame = createTitledWindow("frame");
    CLIENTCREATESTRUCT client = {nullptr, 1};
    HWND mdiClient = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD, 0, 0, 40, 40, frame,
                                     nullptr, GetModuleHandleA(nullptr), &client);
    ASSERT_NE(mdiClient, nullptr);
    WNDCLASSA childClass = {};
    childClass.lpfnWndProc = DefMDIChildProcA;
    childClass.hInstance = GetModuleHandleA(nullptr);
    childClass.lpszClassName = "StavoraTestMdiChild";
    RegisterClassA(&childClass);
    HWND child = CreateMDIWindowA("StavoraTestMdiChild", "mdi child", 0, 0, 0, 30, 30, mdiClient,
                                  GetModuleHandleA(nullptr), 0);
    ASSERT_NE(child, nullptr);
    std::fill(text, text + sizeof text, '\0');
    EXPECT_EQ(callDefaultProc(kindMdiChild, child, WM_GETTEXT, sizeof text,
                              reinterpret_cast<LPARAM>(text)),
              9);
    EXPECT_STREQ(text, "mdi child");
    DestroyWindow(frame);
}

TEST(CallDefaultProc, NoneAndUnknownKindsCallNothing) {
    HWND window = createTitledWindow("untouched");
    // The values from 5 on lie outside the named kinds, up to the largest 32-bit number. Each must
    // return 0 without a call, which the empty buffer shows for reading and the unchanged title
    // after the loop for writing.
    for (DefaultProcKind kind : {kindNone, 5u, 6u, 0xFFFFFFFFu}) {
        char text[64] = {};
        EXPECT_EQ(
            callDefaultProc(kind, window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)),
            0)
            << kind;
        EXPECT_STREQ(text, "") << kind;
        EXPECT_EQ(callDefaultProc(kind, window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("changed")),
                  0);
    }
    EXPECT_EQ(windowText(window), "untouched");
    DestroyWindow(window);
}

struct MainWindowDispatch : ::testing::Test {
    MainWindowSession session;
};

TEST_F(MainWindowDispatch, MessagesItDoesNotHandleGetWhatDefWindowProcAnswers) {
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    char text[64];
    const Case cases[] = {
        {WM_GETTEXTLENGTH, 0, 0},
        {WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)},
        {WM_NCHITTEST, 0, MAKELPARAM(5, 5)},
        {WM_PAINT, 0, 0},
        {WM_GETICON, ICON_BIG, 0},
        {WM_QUERYOPEN, 0, 0},
    };
    for (const Case& c : cases) {
        // Asks Windows first and the program second, with the same arguments. The direct call to
        // mainWindowProc makes the two return values comparable for messages the program has no
        // entry for.
        LRESULT expected = DefWindowProcA(mainWindow, c.message, c.wParam, c.lParam);
        EXPECT_EQ(mainWindowProc(mainWindow, c.message, c.wParam, c.lParam), expected)
            << std::hex << c.message;
    }
    EXPECT_STREQ(text, "Stavora Desktop");
}

TEST_F(MainWindowDispatch, AnUnknownCommandLeavesTheWindowAsItWas) {
    EXPECT_EQ(SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(40003, 0), 0), 0);
    // A high word of 1 is the form of an accelerator; an unknown identifier must be ignored in
    // that form as well as in the menu's.
    EXPECT_EQ(SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(1001, 1), 0), 0);
    EXPECT_TRUE(IsWindow(mainWindow));
}

TEST_F(MainWindowDispatch, TheAcceleratorsCommandEndsTheProgram) {
    SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(1000, 1), 0);
    EXPECT_FALSE(IsWindow(mainWindow));
    // A result of 0 means that WM_QUIT was posted with code 0, as -1 would stand for none. Taking
    // it off the queue also matters for later tests on this thread, whose modal dialogs would end
    // as soon as they met it.
    EXPECT_EQ(drainMessages(), 0);
}

TEST(AboutBoxDispatch, WhatItDoesNotHandleYieldsZeroAndNoDefaultProcedureRuns) {
    // Given a window that any default procedure would answer, the dialog procedure answers 0
    // and leaves the buffer alone.
    HWND window = createTitledWindow("would be copied");
    struct Case {
        UINT message;
        WPARAM wParam;
    };
    // Identifier 3 is neither IDOK nor IDCANCEL, and 1000 is the main window's exit command, which
    // the About dialog must not react to. A 0 is the answer by which a dialog procedure leaves the
    // message to the dialog manager.
    const Case cases[] = {{WM_GETTEXT, 64},
                          {WM_COMMAND, MAKEWPARAM(3, 0)},
                          {WM_COMMAND, MAKEWPARAM(1000, 1)},
                          {WM_PAINT, 0}};
    for (const Case& c : cases) {
        char text[64] = {};
        EXPECT_EQ(aboutBoxProc(window, c.message, c.wParam, reinterpret_cast<LPARAM>(text)), 0);
        EXPECT_STREQ(text, "");
    }
    DestroyWindow(window);
}

}  // namespace
