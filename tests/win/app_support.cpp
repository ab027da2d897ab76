/*
 * Drives the real main window and its modal dialogs from a test, and reads back what they show. A
 * session creates the window and, when it ends, destroys it, empties the message queue and
 * releases the registry. While a dialog's own modal loop blocks the test, a thread hook notices
 * its activation and a timer then runs the next scripted answer inside that loop. The hook and
 * timer callbacks reach the script through one file-wide pointer, so one script can be active at a
 * time. The remaining helpers find controls, press buttons, send keys and collect list rows or
 * recorded import reports.
 */
#include "tests/win/app_support.h"

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>

#include "app/main_window.h"
#include "app/result_log_view.h"
#include "app/window_state.h"
#include "import/route_reader.h"
#include "log/texts.h"
#include "store/route.h"
#include "tests/seams/recorder.h"
#include "tests/win/win_support.h"

// Runs its steps once per process, however many sessions a test binary opens, since a window class
// can't be registered twice under one name.
void prepareProgram() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    INITCOMMONCONTROLSEX controls = {sizeof controls,
                                     ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    registerMainClass(GetModuleHandleA(nullptr));
}

MainWindowSession::MainWindowSession() {
    prepareProgram();
    installWindowReportSink();
    createMainWindow(GetModuleHandleA(nullptr), SW_SHOW);
    SetForegroundWindow(mainWindow);
}

// A test may have closed the window itself, hence the check. Draining afterwards takes out a
// leftover WM_QUIT, which would otherwise end the next message loop run on this thread.
MainWindowSession::~MainWindowSession() {
    if (IsWindow(mainWindow)) DestroyWindow(mainWindow);
    drainMessages();
    registryReleaseAll();
    setReportSink(nullptr);
}

// Returns the exit code of the last WM_QUIT taken from the queue, or -1 if there was none.
// Messages behind a WM_QUIT are still dispatched.
int drainMessages() {
    int code = -1;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            code = static_cast<int>(message.wParam);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return code;
}

namespace {
std::string itemText(HWND list, int item, int subItem) {
    char text[1024] = {};
    LVITEMA query = {};
    query.iSubItem = subItem;
    query.pszText = text;
    query.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&query));
    return text;
}
}  // namespace

std::vector<Row> listRows(HWND list) {
    std::vector<Row> rows;
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        rows.push_back({itemText(list, i, 0), itemText(list, i, 1), itemText(list, i, 2)});
    }
    return rows;
}

// Imports without the window's list, turning the recorded reports into rows that can be compared
// with listRows. A notice becomes a row only on request, with its line breaks removed: "a\nb"
// gives "ab". The registry is emptied again before returning.
std::vector<Row> recordedImportRows(const std::string& path, bool noticesAsRows) {
    ReportRecorder recorder;
    startRecording(recorder);
    importRouteFile(path.c_str());
    stopRecording(recorder);
    registryReleaseAll();
    std::vector<Row> rows;
    for (const ReportEntry& e : recorder.entries) {
        if (!e.isNotice) {
            rows.push_back({e.name, e.operation, e.result});
        } else if (noticesAsRows) {
            std::string text = e.text;
            text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
            rows.push_back({path, textImport, text});
        }
    }
    return rows;
}

namespace {

DialogScript* activeScript = nullptr;

// "#32770" is the system's window class for dialogs, message boxes included.
bool isDialog(HWND window) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    return std::string(name) == "#32770";
}

const UINT_PTR answerTimer = 0x5741;

void CALLBACK answerLater(HWND dialog, UINT, UINT_PTR id, DWORD) {
    // A window timer repeats until killed, so this comes first to keep the answer from running
    // twice.
    KillTimer(dialog, id);
    if (!activeScript) return;
    auto& waiting = activeScript->waiting;
    for (auto entry = waiting.begin(); entry != waiting.end(); ++entry) {
        if (entry->first == dialog) {
            // Copied and erased before it runs: an answer may open another dialog, which adds to
            // this list and would invalidate the iterator.
            DialogAnswer answer = entry->second;
            waiting.erase(entry);
            ++activeScript->answeredCount;
            answer(dialog);
            return;
        }
    }
}

LRESULT CALLBACK dialogHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && activeScript) {
        HWND dialog = reinterpret_cast<HWND>(wParam);
        DialogScript& script = *activeScript;
        bool seenBefore = false;
        // Activation recurs whenever the dialog regains focus, and only the first one may use up
        // an answer.
        for (HWND w : script.seen) seenBefore = seenBefore || w == dialog;
        if (isDialog(dialog) && !seenBefore) {
            script.seen.push_back(dialog);
            if (script.pending.empty()) {
                ++script.unexpectedCount;
                // Posted, so the dialog cancels itself from its own loop after activation has
                // finished, and the test isn't left blocked.
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            } else {
                // Answered once the dialog is up: shown, initialised and given its focus.
                script.waiting.push_back({dialog, script.pending.front()});
                script.pending.pop_front();
                SetTimer(dialog, answerTimer, 50, answerLater);
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CALLBACK cancelDialog(HWND window, LPARAM) {
    if (isDialog(window) && IsWindowVisible(window)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// This timer isn't killed here, so it fires again each period and also cancels dialogs opened
// after the first timeout.
void CALLBACK onTimeout(HWND, UINT, UINT_PTR, DWORD) {
    if (!activeScript) return;
    activeScript->timeout = true;
    EnumThreadWindows(GetCurrentThreadId(), cancelDialog, 0);
}

}  // namespace

// Answers go to dialogs in order of first activation. With two answers, a third dialog is
// cancelled and counted as unexpected.
DialogScript::DialogScript(std::vector<DialogAnswer> answers, UINT timeoutMs)
    : pending(answers.begin(), answers.end()) {
    activeScript = this;
    hook = SetWindowsHookExA(WH_CBT, dialogHook, nullptr, GetCurrentThreadId());
    // Without a window the system picks the timer's id, so the returned value is the one to kill
    // later.
    timer = SetTimer(nullptr, 0, timeoutMs, onTimeout);
}

DialogScript::~DialogScript() {
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);
    activeScript = nullptr;
}

// Posts the click and returns at once; the dialog handles it after the calling answer has
// finished.
void pressButton(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

namespace {
// A non-null className selects matching by class, ignoring case; otherwise the whole text must be
// equal. found stays null when nothing matches.
struct ChildSearch {
    std::string text;
    const char* className;
    HWND found;
};

BOOL CALLBACK matchChild(HWND child, LPARAM context) {
    ChildSearch& search = *reinterpret_cast<ChildSearch*>(context);
    // The child's own visibility: its dialog may not be on the screen yet.
    if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) return TRUE;
    if (search.className) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, search.className) == 0) {
            search.found = child;
            return FALSE;
        }
        return TRUE;
    }
    char text[512] = {};
    GetWindowTextA(child, text, sizeof text);
    if (search.text == text) {
        search.found = child;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND childWithText(HWND dialog, const std::string& text) {
    ChildSearch search{text, nullptr, nullptr};
    EnumChildWindows(dialog, matchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND childOfClass(HWND dialog, const char* className) {
    ChildSearch search{"", className, nullptr};
    EnumChildWindows(dialog, matchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {
struct IconSearch {
    HICON icon;
};

BOOL CALLBACK findIcon(HWND child, LPARAM context) {
    LONG style = GetWindowLongA(child, GWL_STYLE);
    // The static type is a number in the low bits, not a flag, so it is masked out and compared
    // whole.
    if ((style & SS_TYPEMASK) == SS_ICON && (style & WS_VISIBLE)) {
        HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        if (icon) {
            reinterpret_cast<IconSearch*>(context)->icon = icon;
            return FALSE;
        }
    }
    return TRUE;
}
}  // namespace

// The notice is read in full before OK is posted, so rowsWhileOpen counts the rows present while
// the box was still up. The caller's NoticeSeen must outlive the dialog.
DialogAnswer acknowledgeNotice(NoticeSeen* seen) {
    return [seen](HWND box) {
        seen->caption = windowText(box);
        char text[1024] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // a message box's text control
        seen->text = text;
        seen->owner = GetWindow(box, GW_OWNER);
        IconSearch search{nullptr};
        EnumChildWindows(box, findIcon, reinterpret_cast<LPARAM>(&search));
        seen->icon = search.icon;
        seen->rowsWhileOpen =
            static_cast<size_t>(SendMessageA(resultLogView, LVM_GETITEMCOUNT, 0, 0));
        pressButton(box, IDOK);
    };
}

// Presses keys in the given order and releases them in reverse: Ctrl and C give Ctrl down, C down,
// C up, Ctrl up. The input goes to whichever window has the keyboard focus.
void sendKeyChord(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT down = {};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        inputs.push_back(down);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT up = {};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *key;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}
