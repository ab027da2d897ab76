/*
 * Carries the core's reports to the screen: once windowSink is installed, its callbacks forward
 * rows to the list view and notices to a message box. Rows go to resultLogView and boxes are owned
 * by mainWindow, so both handles must be set before reports can appear in their place.
 */
#include "app/result_log_view.h"

#include <commctrl.h>

#include "app/app_texts.h"
#include "app/wait_cursor.h"
#include "app/window_state.h"

namespace {

const char* const columnHeaders[] = {columnNameHeader, columnOperationHeader, columnResultHeader};

void rowToList(void*, const char* name, const char* operation, const char* result) {
    appendResultLogRow(name, operation, result);
}

void noticeToBox(void*, const char* text, NoticeKind kind) {
    showNoticeBox(text, kind);
}

// Static storage keeps the address given to setReportSink valid for the whole run.
const ReportSink windowSink = {rowToList, noticeToBox, nullptr};

// The list keeps its own copy of every text it is given; the pointer only has to be writable
// in the structure's type.
char* textField(const char* text) {
    return const_cast<char*>(text);
}

}  // namespace

void installWindowReportSink() {
    setReportSink(&windowSink);
}

void insertResultLogColumns(HWND list, int clientWidth) {
    // The third column takes the rest less 4 pixels: a width of 802 gives 200, 200 and 398.
    const int quarter = clientWidth / 4;
    const int widths[] = {quarter, quarter, clientWidth - (2 * quarter + 4)};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = LVCFMT_LEFT;
        column.cx = widths[i];
        column.pszText = textField(columnHeaders[i]);
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
}

void appendResultLogRow(const char* name, const char* operation, const char* result) {
    // Row indexes start at 0, so the current count is the index of the new last row.
    const WPARAM row = SendMessageA(resultLogView, LVM_GETITEMCOUNT, 0, 0);
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(row);
    item.iSubItem = 0;
    item.pszText = textField(name);
    SendMessageA(resultLogView, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));

    // Inserting the item sets column 0; columns 1 and 2 can be filled only once the row exists.
    const char* subItems[] = {operation, result};
    for (int sub = 1; sub <= 2; ++sub) {
        LVITEMA text = {};
        text.iSubItem = sub;
        text.pszText = textField(subItems[sub - 1]);
        SendMessageA(resultLogView, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&text));
    }
    SendMessageA(resultLogView, LVM_ENSUREVISIBLE, row, TRUE);  // partly visible is enough
}

void showNoticeBox(const char* text, NoticeKind kind) {
    const UINT style = kind == NoticeKind::warning ? MB_OK | MB_ICONEXCLAMATION : MB_OK;
    NoticeCursorScope arrow;
    MessageBoxA(mainWindow, text, noticeCaption, style);
}
