// Identifiers shared by the resource script and the program.
#pragma once

#define IDS_CLASS_NAME 1
#define IDS_WINDOW_TITLE 2

#define IDI_STAVORA 101

#define IDM_IMPORT 40001
#define IDM_EXPORT 40002
#define IDM_FEED 40004
#define IDM_EXIT 1000
#define IDM_ABOUT 1100

#define IDC_STATUS_BAR 3
#define IDC_RESULT_LOG 4

// The feed dialog and the progress window of File > 時刻表ﾃﾞｰﾀから作成 (GTFS)...
#define IDC_FEED_ROUTES 1201
#define IDC_FEED_EDITION 1202
#define IDC_FEED_FOLDER 1203
#define IDC_FEED_BROWSE 1204
#define IDC_FEED_PROGRESS 1301
#define IDC_FEED_PROGRESS_TEXT 1302
