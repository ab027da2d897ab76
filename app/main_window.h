// The main window: its class, creation, layout of the status bar and the result list, closing,
// and the message loop.
#pragma once

#include <windows.h>

// Registers the main window class from the string table and icon resources; false when both
// RegisterClassExA and RegisterClassA refuse it.
bool registerMainClass(HINSTANCE instance);
// Creates the main window (WM_CREATE builds its children), shows it with `showCommand`.
bool createMainWindow(HINSTANCE instance, int showCommand);
// Runs until WM_QUIT, translating `accelerators` for the main window wherever the keyboard focus
// is inside it. Returns the quit message's code.
int runMessageLoop(HACCEL accelerators);
// The whole program: what WinMain does.
int runProgram(HINSTANCE instance, HINSTANCE previous, int showCommand);

void createResultLogView(HWND parent);
void layoutResultLog(HWND window);
void destroyResultLogView();

LRESULT onCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
