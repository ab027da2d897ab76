/*
 * Registers, creates and runs the main window, and lays out its status bar and result list.
 * registerMainClass has to come first, as it loads the class name and title that createMainWindow
 * uses; runMessageLoop then runs until onDestroy posts the quit message. The handlers share the
 * window handles, which onCreate fills and onClose takes down.
 */
#include "app/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include "app/resource_ids.h"
#include "app/result_log_view.h"
#include "app/tables.h"
#include "app/window_state.h"
#include "store/route.h"

namespace {

const DWORD statusBarStyle = WS_CHILD | WS_VISIBLE | WS_DLGFRAME;
const DWORD resultLogStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_ALIGNLEFT | LVS_EDITLABELS |
                             LVS_SHOWSELALWAYS | LVS_REPORT;
const char mainMenuName[] = "STAVORADESKTOP";

}  // namespace

bool registerMainClass(HINSTANCE instance) {
    LoadStringA(instance, IDS_CLASS_NAME, className, sizeof className);
    LoadStringA(instance, IDS_WINDOW_TITLE, windowTitle, sizeof windowTitle);

    WNDCLASSEXA extended = {};
    extended.cbSize = sizeof extended;
    extended.style = CS_HREDRAW | CS_VREDRAW;
    extended.lpfnWndProc = mainWindowProc;
    extended.hInstance = instance;
    extended.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_STAVORA));
    extended.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A class takes a system colour as its index plus one, so that zero can mean no brush.
    extended.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    extended.lpszMenuName = mainMenuName;
    extended.lpszClassName = className;
    extended.hIconSm = static_cast<HICON>(
        LoadImageA(instance, MAKEINTRESOURCEA(IDI_STAVORA), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    if (RegisterClassExA(&extended)) return true;

    // A system without the extended call: the same class, with no separate small icon.
    WNDCLASSA plain = {};
    plain.style = extended.style;
    plain.lpfnWndProc = extended.lpfnWndProc;
    plain.hInstance = extended.hInstance;
    plain.hIcon = extended.hIcon;
    plain.hCursor = extended.hCursor;
    plain.hbrBackground = extended.hbrBackground;
    plain.lpszMenuName = extended.lpszMenuName;
    plain.lpszClassName = extended.lpszClassName;
    return RegisterClassA(&plain) != 0;
}

bool createMainWindow(HINSTANCE instance, int showCommand) {
    // Set before the window is made: CreateWindowExA runs onCreate before it returns, and the
    // result list is created with this instance.
    appInstance = instance;
    HWND window = CreateWindowExA(0, className, windowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                                  CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (!window) return false;
    mainWindow = window;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return true;
}

// GetMessageA gives 0 for the quit message, whose wParam is the exit code, and -1 for an error,
// which ends with code 0.
int loopExitCode(BOOL lastGet, const MSG& message) {
    return lastGet == 0 ? static_cast<int>(message.wParam) : 0;
}

int runMessageLoop(HACCEL accelerators) {
    MSG message = {};
    BOOL got;
    // Tested against zero because -1, an error, would otherwise count as a message.
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        // Translated for the main window, not for the message's own window: a key pressed while
        // the result list has the focus is still the main window's shortcut.
        if (!TranslateAcceleratorA(mainWindow, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return loopExitCode(got, message);
}

LRESULT onCreate(HWND window, UINT, WPARAM, LPARAM) {
    statusBar = CreateStatusWindowA(statusBarStyle, "", window, IDC_STATUS_BAR);
    createResultLogView(window);
    registryClear();
    DragAcceptFiles(window, TRUE);
    return 0;
}

void createResultLogView(HWND parent) {
    resultLogView = CreateWindowExA(
        WS_EX_CLIENTEDGE, WC_LISTVIEWA, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_RESULT_LOG)), appInstance, nullptr);
    // Replaces the whole style, so resultLogStyle has to repeat WS_CHILD and WS_VISIBLE.
    SetWindowLongA(resultLogView, GWL_STYLE, static_cast<LONG>(resultLogStyle));
    // The lower half of the client area, until the first WM_SIZE lays the window out.
    RECT client = {};
    GetClientRect(parent, &client);
    // Top and height add up to the client height even when it is odd: 401 gives top 201 and height
    // 200.
    MoveWindow(resultLogView, client.left, client.bottom - client.bottom / 2, client.right,
               client.bottom - client.bottom / 2, TRUE);
    insertResultLogColumns(resultLogView, client.right);
    ShowWindow(resultLogView, SW_SHOW);
}

void layoutResultLog(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    // The list reaches 3 pixels into the status bar's band; without a status bar it fills the
    // client area.
    int barHeight = 3;
    RECT bar = {};
    if (IsWindow(statusBar) && GetWindowRect(statusBar, &bar)) barHeight = bar.bottom - bar.top;
    // A client height of 400 and a bar of 23 give 380; without a bar, 400 - 3 + 3 = 400.
    MoveWindow(resultLogView, 0, 0, client.right, client.bottom - barHeight + 3, TRUE);
}

LRESULT onSize(HWND window, UINT, WPARAM wParam, LPARAM lParam) {
    // The status bar resizes itself on WM_SIZE, so it goes first and layoutResultLog measures its
    // new height.
    if (IsWindow(statusBar)) SendMessageA(statusBar, WM_SIZE, wParam, lParam);
    layoutResultLog(window);
    return 0;
}

void destroyResultLogView() {
    DestroyWindow(resultLogView);
    // Cleared so that no later call uses a destroyed window's handle.
    resultLogView = nullptr;
}

LRESULT onClose(HWND window, UINT, WPARAM, LPARAM) {
    if (IsWindow(statusBar)) DestroyWindow(statusBar);
    destroyResultLogView();
    DestroyWindow(window);
    return 0;
}

// onExit destroys the window without passing through onClose, so work needed on both ways out
// belongs here.
LRESULT onDestroy(HWND, UINT, WPARAM, LPARAM) {
    registryReleaseAll();
    PostQuitMessage(0);
    return 0;
}
