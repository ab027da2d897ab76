// The tables behind the procedures of the main window, the About dialog, the feed dialog and
// the feed's progress window.
#pragma once

#include "app/dispatch.h"

extern const MessageMap mainWindowMessages;
extern const CommandMap mainWindowCommands;
extern const MessageMap aboutBoxMessages;
extern const CommandMap aboutBoxCommands;
extern const MessageMap feedBoxMessages;
extern const CommandMap feedBoxCommands;
extern const MessageMap feedProgressMessages;
extern const CommandMap feedProgressCommands;

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK aboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK feedBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK feedProgressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The WM_COMMAND entries: they route the command through the window's command table.
LRESULT onCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onAboutBoxCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onFeedBoxCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onFeedProgressCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
