// The four tables behind the main window's and the About dialog's procedures.
#pragma once

#include "app/dispatch.h"

extern const MessageMap mainWindowMessages;
extern const CommandMap mainWindowCommands;
extern const MessageMap aboutBoxMessages;
extern const CommandMap aboutBoxCommands;

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK aboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The WM_COMMAND entries: they route the command through the window's command table.
LRESULT onCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onAboutBoxCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
