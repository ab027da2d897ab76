// Table-driven window procedures: a window's messages, and the commands that reach it through
// WM_COMMAND, are looked up in constant tables instead of switches.
#pragma once

#include <windows.h>

#include <cstdint>

// Which system procedure receives a message that no table entry handles.
using DefaultProcKind = uint32_t;
constexpr DefaultProcKind kindNone = 0;      // nowhere; the result is 0
constexpr DefaultProcKind kindWindow = 1;    // DefWindowProcA
constexpr DefaultProcKind kindDialog = 2;    // DefDlgProcA
constexpr DefaultProcKind kindMdiChild = 3;  // DefMDIChildProcA
constexpr DefaultProcKind kindMdiFrame = 4;  // DefFrameProcA, without an MDI client window

// Results are the platform's LRESULT, so whatever a default procedure returns comes back whole.
using MessageHandler = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// `wParam` is the command's whole wParam; `notification` its high 16 bits (0 for a menu item,
// 1 for an accelerator, the control's code for a control).
using CommandHandler = LRESULT (*)(HWND window, WPARAM wParam, UINT notification, LPARAM lParam);

struct MessageMapEntry {
    uint32_t message;
    MessageHandler handler;
};

struct CommandMapEntry {
    uint32_t commandId;  // only the low 16 bits take part in matching
    CommandHandler handler;
};

struct MessageMap {
    int32_t itemCount;  // zero or negative: the table is empty
    const MessageMapEntry* items;
    DefaultProcKind defaultKind;
};

struct CommandMap {
    int32_t itemCount;
    const CommandMapEntry* items;
    DefaultProcKind defaultKind;
};

// The first entry for `message` handles it; otherwise the map's default procedure does.
LRESULT routeMessage(const MessageMap& map, HWND window, UINT message, WPARAM wParam,
                     LPARAM lParam);
// The first entry whose identifier matches the low 16 bits of `wParam` handles the command;
// otherwise the default procedure receives it as the WM_COMMAND it came as.
LRESULT routeCommand(const CommandMap& map, HWND window, WPARAM wParam, LPARAM lParam);
// Calls the procedure `kind` names; 0 for kindNone and any value above kindMdiFrame.
LRESULT callDefaultProc(DefaultProcKind kind, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam);
