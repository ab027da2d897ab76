/*
 * Walks a constant table from its first entry, passes the message or command to the first handler
 * that matches and returns that handler's result unchanged. When nothing matches, both lookups end
 * in callDefaultProc, which picks a system procedure by index. Nothing here keeps state between
 * calls, so a handler may cause further messages to be routed while it is still running.
 */
#include "app/dispatch.h"

namespace {

LRESULT noProcedure(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// These wrappers give the system procedures the plain signature of MessageHandler, so that all of
// them fit in one array.
LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcA(window, message, wParam, lParam);
}

LRESULT mdiChildProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(window, message, wParam, lParam);
}

LRESULT mdiFrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(window, nullptr, message, wParam, lParam);
}

// Indexed by DefaultProcKind.
const MessageHandler defaultProcedures[] = {noProcedure, windowProcedure, dialogProcedure,
                                            mdiChildProcedure, mdiFrameProcedure};
const DefaultProcKind defaultProcedureCount =
    sizeof defaultProcedures / sizeof defaultProcedures[0];

}  // namespace

LRESULT callDefaultProc(DefaultProcKind kind, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    // The kind is unsigned, so one comparison covers every value without a table entry.
    MessageHandler procedure = kind < defaultProcedureCount ? defaultProcedures[kind] : noProcedure;
    return procedure(window, message, wParam, lParam);
}

LRESULT routeMessage(const MessageMap& map, HWND window, UINT message, WPARAM wParam,
                     LPARAM lParam) {
    for (int32_t i = 0; i < map.itemCount; ++i) {
        if (map.items[i].message == message) {
            return map.items[i].handler(window, message, wParam, lParam);
        }
    }
    return callDefaultProc(map.defaultKind, window, message, wParam, lParam);
}

LRESULT routeCommand(const CommandMap& map, HWND window, WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT notification = HIWORD(wParam);
    for (int32_t i = 0; i < map.itemCount; ++i) {
        // Both sides are cut to 16 bits: a wParam of 0x00019C41 matches command 40001 (0x9C41),
        // and the 1 above it reaches the handler as the notification.
        if (LOWORD(map.items[i].commandId) == id) {
            return map.items[i].handler(window, wParam, notification, lParam);
        }
    }
    return callDefaultProc(map.defaultKind, window, WM_COMMAND, wParam, lParam);
}
