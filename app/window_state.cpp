/*
 * Holds the window handles and loaded texts that the GUI code shares.
 */
#include "app/window_state.h"

HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
HWND statusBar = nullptr;
HWND resultLogView = nullptr;
char className[260];
char windowTitle[260];
