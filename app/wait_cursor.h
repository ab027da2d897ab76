// The system's wait cursor while an import or an export runs, as Windows programs show
// synchronous work: the program reads no messages meanwhile, so the cursor stays as set.
#pragma once

#include <windows.h>

// Shows the wait cursor for as long as it lives; puts back the cursor from before when it
// ends, whatever the operation's outcome.
struct WaitCursorScope {
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;

    bool shown = false;
    HCURSOR previous = nullptr;      // the cursor put back at the end
    HCURSOR previousWait = nullptr;  // what notices went back to before this scope
};

// Around a notice's message box: while an operation shows the wait cursor, the box has the
// arrow every message box has, and the wait cursor comes back once the user has closed it.
struct NoticeCursorScope {
    NoticeCursorScope();
    ~NoticeCursorScope();
    NoticeCursorScope(const NoticeCursorScope&) = delete;
    NoticeCursorScope& operator=(const NoticeCursorScope&) = delete;

    HCURSOR wait = nullptr;  // null when no wait cursor is up
};
