// The main window: its class, creation, layout of the status bar and the result list, closing,
// and the message loop. The program's start-up is in winmain.cpp.
#pragma once

#include <windows.h>

// Registers the main window class from the string table and icon resources; false when both
// RegisterClassExA and RegisterClassA refuse it.
bool registerMainClass(HINSTANCE instance);
// Creates the main window (WM_CREATE builds its children), shows it with `showCommand`.
bool createMainWindow(HINSTANCE instance, int showCommand);
// The loop's result once GetMessageA returned `lastGet` (0 or -1) into `message`: the quit
// message's code after WM_QUIT; 0 after a failed call, whatever the message holds, since the
// program always ends with exit code 0.
int loopExitCode(BOOL lastGet, const MSG& message);
// Runs until WM_QUIT, or until GetMessageA fails (-1, which must not spin), translating
// `accelerators` for the main window wherever the keyboard focus is inside it. Returns
// loopExitCode.
int runMessageLoop(HACCEL accelerators);

void createResultLogView(HWND parent);
void layoutResultLog(HWND window);
void destroyResultLogView();

LRESULT onCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
