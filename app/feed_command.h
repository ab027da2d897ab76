// File > 時刻表ﾃﾞｰﾀから作成 (GTFS)...: a feed chosen in the open dialog, its routes, edition and
// folder chosen in the feed dialog, its route files written behind the progress window as
// `stavora gtfs` writes them, then each imported as File > Import imports one.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <commdlg.h>

#include <string>
#include <vector>

#include "gtfs/feed_plan.h"

LRESULT onFeed(HWND window, WPARAM wParam, UINT notification, LPARAM lParam);

// The whole command for the feed at `feedPath` (a zip or a folder of tables): every outcome is
// told as rows and a notice; a feed that cannot be read, has no route or cannot be written
// leaves the store as it was.
void convertFeedFromUser(HWND owner, const std::string& feedPath);

// The open dialog of the command: feeds' zips only, no default name. `file` and `fileTitle` are
// buffers of commandPathBytes bytes, zero-filled.
void fillFeedOpenSettings(OPENFILENAMEA& settings, HWND owner, char* file, char* fileTitle);
// Where the route files go unless the user says otherwise: a new folder beside the feed named
// after it ("C:\\x\\feed.zip" gives "C:\\x\\feed"; a folder "C:\\x\\feed" gives "C:\\x\\feed-tdf").
std::string defaultFeedFolder(const std::string& feedPath);

// What the feed dialog shows and what the user chose there.
struct FeedSession {
    std::string feed;
    int32_t today = -1;
    FeedPlan plan;
    std::vector<bool> taken;  // by route of the plan
    uint32_t edition = 0;     // into plan.editions
    std::string folder;
};

// The feed dialog's handlers.
LRESULT onFeedBoxInit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onFeedBoxOk(HWND dialog, WPARAM wParam, UINT notification, LPARAM lParam);
LRESULT onFeedBoxCancel(HWND dialog, WPARAM wParam, UINT notification, LPARAM lParam);
LRESULT onFeedBoxBrowse(HWND dialog, WPARAM wParam, UINT notification, LPARAM lParam);
LRESULT onFeedBoxEdition(HWND dialog, WPARAM wParam, UINT notification, LPARAM lParam);
