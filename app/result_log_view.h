// The result log as the user sees it: rows in the main window's list view, notices as message
// boxes owned by the main window.
#pragma once

#include <windows.h>

#include "log/report.h"

// Makes every row and notice of the core go to the list view and to message boxes.
void installWindowReportSink();
// The three columns of the list, their widths shared out of `clientWidth`.
void insertResultLogColumns(HWND list, int clientWidth);
// Appends a row to the list and scrolls it into view.
void appendResultLogRow(const char* name, const char* operation, const char* result);
// Shows a modal message box and returns once the user has closed it.
void showNoticeBox(const char* text, NoticeKind kind);
