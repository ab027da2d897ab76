// The program's windows, set and read on the GUI thread only.
#pragma once

#include <windows.h>

extern HINSTANCE appInstance;  // set before the main window is created
extern HWND mainWindow;        // set once CreateWindowExA returns: null while WM_CREATE runs
extern HWND statusBar;         // never cleared; IsWindow tells whether it still exists
extern HWND resultLogView;     // null once the list has been destroyed by the close box
extern char className[260];
extern char windowTitle[260];
