/*
 * Binds the messages and commands of four windows to their handlers in constant tables, and
 * defines the procedures that Windows calls for those windows. A message enters through a
 * procedure, which passes its window's message table to routeMessage. The WM_COMMAND row there
 * leads to a small handler that passes the same window's command table to routeCommand. New
 * messages and commands therefore need a row here, not a change to a procedure.
 */
#include "app/tables.h"

#include "app/commands.h"
#include "app/feed_command.h"
#include "app/feed_progress.h"
#include "app/main_window.h"
#include "app/resource_ids.h"
#include "app/taken_files.h"

namespace {

// takeFilesMessage is the program's own message, posted by takeFilesLater. Without its row, files
// named on the command line would be kept but not taken.
const MessageMapEntry mainWindowMessageEntries[] = {
    {WM_COMMAND, onCommand},
    {WM_CREATE, onCreate},
    {WM_SIZE, onSize},
    {WM_CLOSE, onClose},
    {WM_DESTROY, onDestroy},
    {WM_DROPFILES, onDropFiles},
    {takeFilesMessage, onTakeFiles},
};

// Menu items and accelerator keys both arrive as WM_COMMAND with these identifiers, so one row
// serves both.
const CommandMapEntry mainWindowCommandEntries[] = {
    {IDM_IMPORT, onImport}, {IDM_FEED, onFeed},   {IDM_EXPORT, onExport},
    {IDM_EXIT, onExit},     {IDM_ABOUT, onAbout},
};

const MessageMapEntry aboutBoxMessageEntries[] = {
    {WM_COMMAND, onAboutBoxCommand},
    {WM_INITDIALOG, onAboutBoxInit},
};

// Esc and the close box reach a dialog as IDCANCEL, so both identifiers need a row even though
// they end the box alike.
const CommandMapEntry aboutBoxCommandEntries[] = {
    {IDOK, onAboutBoxEnd},
    {IDCANCEL, onAboutBoxEnd},
};

const MessageMapEntry feedBoxMessageEntries[] = {
    {WM_COMMAND, onFeedBoxCommand},
    {WM_INITDIALOG, onFeedBoxInit},
};

const CommandMapEntry feedBoxCommandEntries[] = {
    {IDOK, onFeedBoxOk},
    {IDCANCEL, onFeedBoxCancel},
    {IDC_FEED_BROWSE, onFeedBoxBrowse},
    {IDC_FEED_EDITION, onFeedBoxEdition},
};

// Windows sends WM_SETCURSOR whenever the mouse moves over the window, so a cursor set just once
// would not last; hence the row.
const MessageMapEntry feedProgressMessageEntries[] = {
    {WM_COMMAND, onFeedProgressCommand},       {WM_INITDIALOG, onFeedProgressInit},
    {progressStepMessage, onFeedProgressStep}, {progressDoneMessage, onFeedProgressDone},
    {WM_SETCURSOR, onFeedProgressCursor},
};

const CommandMapEntry feedProgressCommandEntries[] = {
    {IDCANCEL, onFeedProgressCancel},
};

// Taking the array by reference keeps its length in the type: mainWindowMessageEntries gives 7. A
// plain pointer does not compile, so a count cannot drift from its table.
template <class T, size_t N>
constexpr int32_t countOf(const T (&)[N]) {
    return static_cast<int32_t>(N);
}

}  // namespace

// The extern declarations in app/tables.h give these maps external linkage; a const object at
// namespace scope would otherwise be visible in this file only.
const MessageMap mainWindowMessages = {countOf(mainWindowMessageEntries), mainWindowMessageEntries,
                                       kindWindow};
const CommandMap mainWindowCommands = {countOf(mainWindowCommandEntries), mainWindowCommandEntries,
                                       kindWindow};
// The dialog manager does the default work of a dialog: its procedure only answers 0.
const MessageMap aboutBoxMessages = {countOf(aboutBoxMessageEntries), aboutBoxMessageEntries,
                                     kindNone};
const CommandMap aboutBoxCommands = {countOf(aboutBoxCommandEntries), aboutBoxCommandEntries,
                                     kindNone};

const MessageMap feedBoxMessages = {countOf(feedBoxMessageEntries), feedBoxMessageEntries,
                                    kindNone};
const CommandMap feedBoxCommands = {countOf(feedBoxCommandEntries), feedBoxCommandEntries,
                                    kindNone};
const MessageMap feedProgressMessages = {countOf(feedProgressMessageEntries),
                                         feedProgressMessageEntries, kindNone};
const CommandMap feedProgressCommands = {countOf(feedProgressCommandEntries),
                                         feedProgressCommandEntries, kindNone};

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return routeMessage(mainWindowMessages, window, message, wParam, lParam);
}

INT_PTR CALLBACK aboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return routeMessage(aboutBoxMessages, dialog, message, wParam, lParam);
}

// The message parameter is unnamed because the table calls this for WM_COMMAND alone.
LRESULT onCommand(HWND window, UINT, WPARAM wParam, LPARAM lParam) {
    return routeCommand(mainWindowCommands, window, wParam, lParam);
}

LRESULT onAboutBoxCommand(HWND dialog, UINT, WPARAM wParam, LPARAM lParam) {
    return routeCommand(aboutBoxCommands, dialog, wParam, lParam);
}

INT_PTR CALLBACK feedBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return routeMessage(feedBoxMessages, dialog, message, wParam, lParam);
}

INT_PTR CALLBACK feedProgressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return routeMessage(feedProgressMessages, dialog, message, wParam, lParam);
}

LRESULT onFeedBoxCommand(HWND dialog, UINT, WPARAM wParam, LPARAM lParam) {
    return routeCommand(feedBoxCommands, dialog, wParam, lParam);
}

LRESULT onFeedProgressCommand(HWND dialog, UINT, WPARAM wParam, LPARAM lParam) {
    return routeCommand(feedProgressCommands, dialog, wParam, lParam);
}
