// Driving the program's real windows from inside a test: the main window made as the program
// makes it, modal dialogs answered as they open (a WH_CBT hook on the test's thread), and the
// result list read back.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "log/report.h"

// Registers the main window class once, and routes reports to the window, as the program does.
void prepareProgram();

// Creates the main window before each test and destroys it (if the test has not) after it.
struct MainWindowSession {
    MainWindowSession();
    ~MainWindowSession();
};

// Removes whatever the closed windows left in the thread's queue, WM_QUIT included; returns the
// quit code, or -1 when there was no quit message.
int drainMessages();

struct Row {
    std::string name, operation, result;
    bool operator==(const Row& other) const {
        return name == other.name && operation == other.operation && result == other.result;
    }
};
std::vector<Row> listRows(HWND list);
// The rows the core reports for importing `path`, recorded without a window; with
// `noticesAsRows`, each notice as the feed command lists it: a row of the file, the import and
// the notice's text on one line.
std::vector<Row> recordedImportRows(const std::string& path, bool noticesAsRows = false);

// One answer to a modal dialog: called when the dialog is first activated. It reads what it
// needs and closes the dialog, usually by posting a command to it.
using DialogAnswer = std::function<void(HWND dialog)>;

// Answers the dialogs (class "#32770") that open on this thread, in order, while it exists;
// each answer runs shortly after its dialog is activated, once it is shown and set up. A
// dialog that opens when no answer is left is cancelled and counted; a dialog still open after
// `timeoutMs` is cancelled and counted too, so a test fails instead of hanging.
struct DialogScript {
    explicit DialogScript(std::vector<DialogAnswer> answers, UINT timeoutMs = 20000);
    ~DialogScript();
    size_t answered() const { return answeredCount; }
    size_t unexpected() const { return unexpectedCount; }
    bool timedOut() const { return timeout; }

    std::deque<DialogAnswer> pending;
    size_t answeredCount = 0, unexpectedCount = 0;
    bool timeout = false;
    HHOOK hook = nullptr;
    UINT_PTR timer = 0;
    std::vector<HWND> seen;
    std::vector<std::pair<HWND, DialogAnswer>> waiting;  // activated, answer still to run
};

// What a message box showed.
struct NoticeSeen {
    std::string caption, text;
    HWND owner = nullptr;
    HICON icon = nullptr;  // the icon shown, null when there is none
    size_t rowsWhileOpen = 0;
};
// An answer that records a message box into `seen` and presses its OK button.
DialogAnswer acknowledgeNotice(NoticeSeen* seen);
// Presses a dialog's button with this identifier (IDOK, IDCANCEL).
void pressButton(HWND dialog, int id);

// The child of `dialog`, shown with it, whose window text is `text`, or null.
HWND childWithText(HWND dialog, const std::string& text);
// The first child of `dialog`, shown with it, of window class `className`, or null.
HWND childOfClass(HWND dialog, const char* className);

// Sends key strokes as hardware input: each entry a virtual key, pressed and released in
// reverse order (so {VK_CONTROL, 'Q'} is Ctrl+Q).
void sendKeyChord(const std::vector<WORD>& keys);
