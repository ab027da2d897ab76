// Looks at the program's windows from another process, for the end-to-end run that drives it
// with the keyboard: it waits until the window that takes the keys (the foreground window and
// the control of it that has the keyboard focus) is in the state asked for, and prints what it
// saw, in UTF-8.
//
//   window_probe DESKTOP [CONDITION...] [--timeout MS]
//     --window CLASS      the foreground window is of this window class ("#32770": a dialog)
//     --caption TEXT      and has this caption
//     --focused           the keyboard focus is inside it (on it or on one of its controls)
//     --focus CLASS       the keyboard focus is on a control of this class inside it (or on the
//                         foreground window itself, when CLASS is its own class)
//     --focus-text TEXT   the focused control holds this text
//     --tree-ready        it holds a tree view with items (a folder browser that has filled its
//                         tree)
//     --tree-root         the tree view's selected item is its root
//     --drawn             its program has painted it: no part of it or of its controls is left
//                         to paint, and its thread has come back to its messages since
//
//   window_probe DESKTOP --rows CLASS
//     prints the rows of the list view in the window of this class, and ends.
//
// Exit status 0 once everything asked for holds, printing the state; 1 when the deadline
// (20 s unless --timeout says) passes first, printing every state seen on the way; 2 for a
// wrong command line or a desktop that cannot be opened. DESKTOP is the name of the desktop
// the program runs in (Wine's explorer /desktop=NAME).
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <string>
#include <vector>

namespace {

struct Wanted {
    std::wstring windowClass, caption, focusClass, focusText;
    std::wstring rowsOf;  // --rows: only print the rows of this window's list
    bool hasCaption = false, hasFocusText = false;
    bool focused = false, treeReady = false, treeRoot = false, drawn = false;
    DWORD timeoutMs = 20000;
};

// What the keyboard reaches at one moment.
struct Seen {
    HWND foreground = nullptr, focus = nullptr, tree = nullptr;
    std::wstring windowClass, caption, noticeText, focusClass, focusText;
    bool treeHasItems = false, treeHasSelection = false, treeAtRoot = false, drawn = false;
    std::wstring treeSelection;
};

std::string utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

// Written as bytes: under Wine the standard output is a Unix file or pipe.
void say(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

const UINT answerMs = 2000;  // a window that does not answer within this is busy

// A control's text, asked from its own thread (Wine carries the text between the processes).
std::wstring textOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, answerMs, &copied)) {
        return L"(no answer)";
    }
    return text;
}

// The text of one item of a tree or a list view. Their messages carry a pointer into the
// control's own process, so the item structure (a TVITEMW or an LVITEMW asking for its text)
// and the text buffer after it are placed there. `zeroFails`: a result of 0 means no item.
template <class Item>
std::wstring itemText(HWND control, UINT message, WPARAM wParam, Item query, bool zeroFails) {
    DWORD processId = 0;
    GetWindowThreadProcessId(control, &processId);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) return L"(the control's process cannot be opened)";
    const int textChars = 512;
    const SIZE_T bytes = sizeof(Item) + textChars * sizeof(wchar_t);
    char* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    std::wstring text = L"(no memory in the control's process)";
    if (remote) {
        query.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(Item));
        query.cchTextMax = textChars;
        const wchar_t nothing = L'\0';
        std::vector<wchar_t> buffer(textChars + 1, L'\0');
        DWORD_PTR result = 0;
        SIZE_T moved = 0;
        if (!WriteProcessMemory(process, remote, &query, sizeof query, &moved) ||
            !WriteProcessMemory(process, query.pszText, &nothing, sizeof nothing, &moved)) {
            text = L"(the item cannot be asked for)";
        } else if (!SendMessageTimeoutW(control, message, wParam, reinterpret_cast<LPARAM>(remote),
                                        SMTO_ABORTIFHUNG, answerMs, &result) ||
                   (zeroFails && !result)) {
            text = L"(the control does not give the item)";
        } else if (ReadProcessMemory(process, remote + sizeof(Item), buffer.data(),
                                     textChars * sizeof(wchar_t), &moved)) {
            text = buffer.data();
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

std::wstring treeItemText(HWND tree, HTREEITEM item) {
    TVITEMW query = {};
    query.mask = TVIF_HANDLE | TVIF_TEXT;
    query.hItem = item;
    return itemText(tree, TVM_GETITEMW, 0, query, true);
}

// Every row of the list view in the top-level window of class `windowClass`, its columns
// separated by " | ".
std::vector<std::string> listRows(const std::wstring& windowClass) {
    HWND window = FindWindowW(windowClass.c_str(), nullptr);
    HWND list = window ? FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
    if (!list) return {"(no list in a window of class " + utf8(windowClass) + ")"};
    DWORD_PTR count = 0;
    SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, answerMs, &count);
    std::vector<std::string> rows;
    for (DWORD_PTR row = 0; row < count; ++row) {
        std::string line;
        for (int column = 0; column < 3; ++column) {
            LVITEMW query = {};
            query.iSubItem = column;
            line +=
                (column ? " | " : "") + utf8(itemText(list, LVM_GETITEMTEXTW, row, query, false));
        }
        rows.push_back(line);
    }
    if (rows.empty()) rows.push_back("(the list is empty)");
    return rows;
}

LRESULT treeAsk(HWND tree, WPARAM which) {
    DWORD_PTR item = 0;
    SendMessageTimeoutW(tree, TVM_GETNEXTITEM, which, 0, SMTO_ABORTIFHUNG, answerMs, &item);
    return static_cast<LRESULT>(item);
}

void lookAtTree(Seen& seen) {
    const LRESULT root = treeAsk(seen.tree, TVGN_ROOT);
    const LRESULT selected = treeAsk(seen.tree, TVGN_CARET);
    seen.treeHasItems = root != 0;
    seen.treeHasSelection = selected != 0;
    seen.treeAtRoot = seen.treeHasSelection && root == selected;
    if (selected)
        seen.treeSelection = treeItemText(seen.tree, reinterpret_cast<HTREEITEM>(selected));
}

BOOL CALLBACK findUnpainted(HWND child, LPARAM unpainted) {
    if (!IsWindowVisible(child) || !GetUpdateRect(child, nullptr, FALSE)) return TRUE;
    *reinterpret_cast<bool*>(unpainted) = true;
    return FALSE;
}

// Nothing of the window is waiting for WM_PAINT, and its thread has answered a message after
// that, so it is back in its message loop with the painting done.
bool painted(HWND window) {
    bool unpainted = GetUpdateRect(window, nullptr, FALSE) != FALSE;
    if (!unpainted) EnumChildWindows(window, findUnpainted, reinterpret_cast<LPARAM>(&unpainted));
    DWORD_PTR answer = 0;
    return !unpainted &&
           SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, answerMs, &answer);
}

Seen look(bool askDrawn) {
    Seen seen;
    seen.foreground = GetForegroundWindow();
    if (!seen.foreground) return seen;
    seen.windowClass = classOf(seen.foreground);
    wchar_t caption[512] = {};
    GetWindowTextW(seen.foreground, caption, 512);
    seen.caption = caption;
    // A message box's text, to tell one notice from another in the log.
    HWND notice = GetDlgItem(seen.foreground, 0xFFFF);
    if (notice && (GetWindowLongW(notice, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
        seen.noticeText = textOf(notice);
    }

    GUITHREADINFO input = {};
    input.cbSize = sizeof input;
    const DWORD thread = GetWindowThreadProcessId(seen.foreground, nullptr);
    if (GetGUIThreadInfo(thread, &input) && input.hwndFocus &&
        (input.hwndFocus == seen.foreground || IsChild(seen.foreground, input.hwndFocus))) {
        seen.focus = input.hwndFocus;
        seen.focusClass = classOf(seen.focus);
        if (seen.focus != seen.foreground) seen.focusText = textOf(seen.focus);
    }
    // The tree of a folder browser, whether or not it has the focus.
    seen.tree = FindWindowExW(seen.foreground, nullptr, WC_TREEVIEWW, nullptr);
    if (seen.tree) lookAtTree(seen);
    if (askDrawn) seen.drawn = painted(seen.foreground);
    return seen;
}

bool sameText(const std::wstring& a, const std::wstring& b) {
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

bool holds(const Wanted& wanted, const Seen& seen) {
    if (!seen.foreground) return false;
    if (!wanted.windowClass.empty() && !sameText(wanted.windowClass, seen.windowClass)) {
        return false;
    }
    if (wanted.hasCaption && wanted.caption != seen.caption) return false;
    if (!wanted.focusClass.empty() && !sameText(wanted.focusClass, seen.focusClass)) return false;
    if (wanted.hasFocusText && wanted.focusText != seen.focusText) return false;
    if (wanted.focused && !seen.focus) return false;
    if (wanted.treeReady && !seen.treeHasItems) return false;
    if (wanted.treeRoot && !seen.treeAtRoot) return false;
    if (wanted.drawn && !seen.drawn) return false;
    return true;
}

std::string describe(const Seen& seen) {
    if (!seen.foreground) return "no foreground window";
    std::string out = "foreground " + utf8(seen.windowClass) + " \"" + utf8(seen.caption) + "\"";
    if (!seen.noticeText.empty()) out += " saying \"" + utf8(seen.noticeText) + "\"";
    if (!seen.focus) {
        out += ", no keyboard focus in it";
    } else {
        out += ", focus on " + utf8(seen.focusClass);
        if (!seen.focusText.empty()) out += " \"" + utf8(seen.focusText) + "\"";
    }
    if (seen.tree) {
        if (!seen.treeHasItems) {
            out += ", its tree is empty";
        } else if (!seen.treeHasSelection) {
            out += ", nothing selected in its tree";
        } else {
            out += ", selected \"" + utf8(seen.treeSelection) + "\"";
            out += seen.treeAtRoot ? " (the root of the tree)" : " (not the root)";
        }
    }
    if (seen.drawn) out += ", drawn";
    return out;
}

std::string describeWanted(const Wanted& wanted) {
    std::string out;
    auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    if (!wanted.windowClass.empty()) add("foreground " + utf8(wanted.windowClass));
    if (wanted.hasCaption) add("caption \"" + utf8(wanted.caption) + "\"");
    if (wanted.focused) add("the keyboard focus in it");
    if (!wanted.focusClass.empty()) add("focus on " + utf8(wanted.focusClass));
    if (wanted.hasFocusText) add("holding \"" + utf8(wanted.focusText) + "\"");
    if (wanted.treeReady) add("a tree with items");
    if (wanted.treeRoot) add("the tree's root selected");
    if (wanted.drawn) add("drawn");
    return out.empty() ? "any foreground window" : out;
}

struct TextOption {
    const wchar_t* name;
    std::wstring Wanted::*field;
    bool Wanted::*given;  // null when an empty value means "not asked"
};

const TextOption textOptions[] = {
    {L"--window", &Wanted::windowClass, nullptr},
    {L"--caption", &Wanted::caption, &Wanted::hasCaption},
    {L"--focus", &Wanted::focusClass, nullptr},
    {L"--focus-text", &Wanted::focusText, &Wanted::hasFocusText},
    {L"--rows", &Wanted::rowsOf, nullptr},
};

struct FlagOption {
    const wchar_t* name;
    bool Wanted::*flag;
};

const FlagOption flagOptions[] = {
    {L"--focused", &Wanted::focused},
    {L"--tree-ready", &Wanted::treeReady},
    {L"--tree-root", &Wanted::treeRoot},
    {L"--drawn", &Wanted::drawn},
};

bool parse(int count, wchar_t** arguments, Wanted& wanted) {
    for (int i = 2; i < count; ++i) {
        const std::wstring option = arguments[i];
        bool known = false;
        for (const FlagOption& flag : flagOptions) {
            if (option == flag.name) wanted.*flag.flag = known = true;
        }
        if (known) continue;
        if (i + 1 >= count) return false;
        const wchar_t* value = arguments[++i];
        if (option == L"--timeout") {
            wanted.timeoutMs = static_cast<DWORD>(_wtoi(value));
            continue;
        }
        for (const TextOption& text : textOptions) {
            if (option != text.name) continue;
            wanted.*text.field = value;
            if (text.given) wanted.*text.given = true;
            known = true;
        }
        if (!known) return false;
    }
    return true;
}

// Windows are looked up in the desktop the program runs in; the thread has no window yet, so
// it may change desktops.
bool joinDesktop(const wchar_t* name) {
    HDESK desktop = OpenDesktopW(name, 0, FALSE, GENERIC_ALL);
    return desktop && SetThreadDesktop(desktop);
}

const DWORD pollMs = 20;

}  // namespace

int wmain(int count, wchar_t** arguments) {
    Wanted wanted;
    if (count < 2 || !parse(count, arguments, wanted)) {
        say("usage: window_probe DESKTOP [--window CLASS] [--caption TEXT] [--focused]");
        say("         [--focus CLASS] [--focus-text TEXT] [--tree-ready] [--tree-root] [--drawn]");
        say("         [--timeout MS]");
        say("       window_probe DESKTOP --rows CLASS");
        return 2;
    }
    if (!joinDesktop(arguments[1])) {
        say("window_probe: the desktop \"" + utf8(arguments[1]) + "\" cannot be opened (error " +
            std::to_string(GetLastError()) + ")");
        return 2;
    }
    if (!wanted.rowsOf.empty()) {
        for (const std::string& row : listRows(wanted.rowsOf)) say(row);
        return 0;
    }
    const ULONGLONG start = GetTickCount64();
    std::vector<std::string> states;  // every different state, in the order seen
    for (;;) {
        const Seen seen = look(wanted.drawn);
        const std::string state = describe(seen);
        if (states.empty() || states.back() != state) states.push_back(state);
        const ULONGLONG waited = GetTickCount64() - start;
        if (holds(wanted, seen)) {
            say(state + " (after " + std::to_string(waited) + " ms)");
            return 0;
        }
        if (waited >= wanted.timeoutMs) break;
        Sleep(pollMs);
    }
    say("window_probe: waited " + std::to_string(wanted.timeoutMs) + " ms for " +
        describeWanted(wanted) + "; seen:");
    for (const std::string& state : states) say("  " + state);
    return 1;
}
