/*
 * Binds messages and command identifiers to handlers and defines the two procedures that Windows
 * calls. A message goes through routeMessage; if it is WM_COMMAND, onCommand or onAboutBoxCommand
 * makes a second lookup in that window's command table.
 */
#include "app/tables.h"

#include "app/commands.h"
#include "app/main_window.h"
#include "app/resource_ids.h"

namespace {

// An entry replaces the default handling, since routeMessage calls no default procedure after a
// handler. WM_CLOSE therefore destroys the window only because onClose does so itself.
const MessageMapEntry mainWindowMessageEntries[] = {
    {WM_COMMAND, onCommand}, {WM_CREATE, onCreate},   {WM_SIZE, onSize},
    {WM_CLOSE, onClose},     {WM_DESTROY, onDestroy},
};

const CommandMapEntry mainWindowCommandEntries[] = {
    {IDM_IMPORT, onImport},
    {IDM_EXPORT, onExport},
    {IDM_EXIT, onExit},
    {IDM_ABOUT, onAbout},
};

const MessageMapEntry aboutBoxMessageEntries[] = {
    {WM_COMMAND, onAboutBoxCommand},
    {WM_INITDIALOG, onAboutBoxInit},
};

// The dialog manager also sends IDCANCEL when the user presses Esc, so that key closes the box
// too.
const CommandMapEntry aboutBoxCommandEntries[] = {
    {IDOK, onAboutBoxEnd},
    {IDCANCEL, onAboutBoxEnd},
};

// Takes the array by reference, so the count follows the entries, and passing a mere pointer fails
// to compile.
template <class T, size_t N>
constexpr int32_t countOf(const T (&)[N]) {
    return static_cast<int32_t>(N);
}

}  // namespace

const MessageMap mainWindowMessages = {countOf(mainWindowMessageEntries), mainWindowMessageEntries,
                                       kindWindow};
const CommandMap mainWindowCommands = {countOf(mainWindowCommandEntries), mainWindowCommandEntries,
                                       kindWindow};
// The dialog manager does the default work of a dialog: its procedure only answers 0.
const MessageMap aboutBoxMessages = {countOf(aboutBoxMessageEntries), aboutBoxMessageEntries,
                                     kindNone};
const CommandMap aboutBoxCommands = {countOf(aboutBoxCommandEntries), aboutBoxCommandEntries,
                                     kindNone};

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return routeMessage(mainWindowMessages, window, message, wParam, lParam);
}

INT_PTR CALLBACK aboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return routeMessage(aboutBoxMessages, dialog, message, wParam, lParam);
}

LRESULT onCommand(HWND window, UINT, WPARAM wParam, LPARAM lParam) {
    return routeCommand(mainWindowCommands, window, wParam, lParam);
}

LRESULT onAboutBoxCommand(HWND dialog, UINT, WPARAM wParam, LPARAM lParam) {
    return routeCommand(aboutBoxCommands, dialog, wParam, lParam);
}
