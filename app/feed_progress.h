// The progress window of a feed's conversion: a modal window with what is being done, a bar
// moved by the routes done and a cancel button, while the work runs on a thread of its own, so
// that the program's windows keep repainting.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "gtfs/convert_feed.h"

// The work's reports to the window, posted from its thread: a route done (wParam done, lParam
// count), and the end of the work.
constexpr UINT progressStepMessage = WM_APP + 1;
constexpr UINT progressDoneMessage = WM_APP + 2;

struct ProgressRun {
    // Run on the work's thread; the progress it is given answers false once the user cancelled.
    std::function<void(const RouteProgress& progress)> work;
    std::atomic<bool> cancelled{false};
    HWND window = nullptr;
    std::thread worker;
};

// Runs `work` behind the progress window owned by `owner` and returns once it has returned:
// false when the user cancelled meanwhile. Nothing the work does may touch a window.
bool runWithProgress(HWND owner, std::function<void(const RouteProgress& progress)> work);

// The progress window's handlers.
LRESULT onFeedProgressInit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onFeedProgressStep(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onFeedProgressDone(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onFeedProgressCursor(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onFeedProgressCancel(HWND dialog, WPARAM wParam, UINT notification, LPARAM lParam);
