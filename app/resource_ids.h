// Identifiers shared by the resource script and the program.
#pragma once

#define IDS_CLASS_NAME 1
#define IDS_WINDOW_TITLE 2

#define IDI_STAVORA 101

#define IDM_IMPORT 40001
#define IDM_EXPORT 40002
#define IDM_EXIT 1000
#define IDM_ABOUT 1100

#define IDC_STATUS_BAR 3
#define IDC_RESULT_LOG 4
