#include "app/wait_cursor.h"

namespace {
HCURSOR waitShown = nullptr;  // the wait cursor while an operation runs, else null
}

WaitCursorScope::WaitCursorScope() {
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    if (!wait) return;  // the cursor stays as it is
    shown = true;
    previous = SetCursor(wait);
    previousWait = waitShown;
    waitShown = wait;
}

WaitCursorScope::~WaitCursorScope() {
    if (!shown) return;
    waitShown = previousWait;
    SetCursor(previous);
}

NoticeCursorScope::NoticeCursorScope() : wait(waitShown) {
    if (!wait) return;
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    if (arrow) SetCursor(arrow);
}

NoticeCursorScope::~NoticeCursorScope() {
    if (wait) SetCursor(wait);
}
