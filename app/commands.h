// The menu commands of the main window and the About dialog.
#pragma once

#include <windows.h>
// After windows.h, which they build on.
#include <commdlg.h>
#include <shlobj.h>

// Command handlers of the main window (their results are not used).
LRESULT onImport(HWND window, WPARAM wParam, UINT notification, LPARAM lParam);
LRESULT onExport(HWND window, WPARAM wParam, UINT notification, LPARAM lParam);
LRESULT onExit(HWND window, WPARAM wParam, UINT notification, LPARAM lParam);
LRESULT onAbout(HWND window, WPARAM wParam, UINT notification, LPARAM lParam);

// The About dialog's handlers.
LRESULT onAboutBoxInit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onAboutBoxEnd(HWND dialog, WPARAM wParam, UINT notification, LPARAM lParam);
// Moves `dialog` to the middle of `owner`, keeping it on the screen where it fits.
void centerOverOwner(HWND dialog, HWND owner);

// Size of the file buffers of the open dialog and of the chosen export folder.
constexpr DWORD commandPathBytes = 260;

// The file-open dialog of the Import command: route files only, no default name. `file` and
// `fileTitle` are buffers of commandPathBytes bytes, zero-filled.
void fillOpenFileSettings(OPENFILENAMEA& settings, HWND owner, char* file, char* fileTitle);
// The folder browser of the Export command: file-system folders under the desktop.
void fillFolderBrowserSettings(BROWSEINFOA& settings, HWND owner);
