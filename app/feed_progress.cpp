#include "app/feed_progress.h"

#include <commctrl.h>

#include <string>

#include "app/app_texts.h"
#include "app/commands.h"
#include "app/resource_ids.h"
#include "app/tables.h"
#include "app/window_state.h"

namespace {

const char progressBoxName[] = "FeedProgress";

ProgressRun& runOf(HWND dialog) {
    return *reinterpret_cast<ProgressRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void runWork(ProgressRun* run) {
    const RouteProgress progress = [run](size_t done, size_t count) {
        PostMessageA(run->window, progressStepMessage, done, static_cast<LPARAM>(count));
        return !run->cancelled.load();
    };
    try {
        run->work(progress);
    } catch (...) {
        // What the work could not finish it leaves as it found it; the caller tells from its
        // own result that nothing came of it.
    }
    PostMessageA(run->window, progressDoneMessage, 0, 0);
}

}  // namespace

bool runWithProgress(HWND owner, std::function<void(const RouteProgress& progress)> work) {
    ProgressRun run;
    run.work = std::move(work);
    DialogBoxParamA(appInstance, progressBoxName, owner, feedProgressProc,
                    reinterpret_cast<LPARAM>(&run));
    if (run.worker.joinable()) run.worker.join();  // a window that could not be made
    return !run.cancelled.load();
}

LRESULT onFeedProgressInit(HWND dialog, UINT, WPARAM, LPARAM lParam) {
    ProgressRun& run = *reinterpret_cast<ProgressRun*>(lParam);
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    run.window = dialog;
    centerOverOwner(dialog, GetWindow(dialog, GW_OWNER));
    SetDlgItemTextA(dialog, IDC_FEED_PROGRESS_TEXT, feedReadingText);
    SendDlgItemMessageA(dialog, IDC_FEED_PROGRESS, PBM_SETRANGE32, 0, 1);
    try {
        run.worker = std::thread(runWork, &run);
    } catch (...) {
        // No thread to be had: the work runs here, the window shown only once it is done.
        runWork(&run);
    }
    return 1;  // the cancel button takes the keyboard
}

LRESULT onFeedProgressStep(HWND dialog, UINT, WPARAM wParam, LPARAM lParam) {
    const ProgressRun& run = runOf(dialog);
    if (run.cancelled.load()) return 1;
    const size_t done = wParam, count = static_cast<size_t>(lParam);
    SendDlgItemMessageA(dialog, IDC_FEED_PROGRESS, PBM_SETRANGE32, 0,
                        static_cast<LPARAM>(count ? count : 1));
    SendDlgItemMessageA(dialog, IDC_FEED_PROGRESS, PBM_SETPOS, done, 0);
    const std::string text = feedFormingText + std::to_string(done) + "/" + std::to_string(count);
    SetDlgItemTextA(dialog, IDC_FEED_PROGRESS_TEXT, text.c_str());
    return 1;
}

LRESULT onFeedProgressDone(HWND dialog, UINT, WPARAM, LPARAM) {
    ProgressRun& run = runOf(dialog);
    if (run.worker.joinable()) run.worker.join();
    EndDialog(dialog, 1);
    return 1;
}

// The wait cursor over the window, the arrow over its cancel button, which still takes a click.
LRESULT onFeedProgressCursor(HWND dialog, UINT, WPARAM wParam, LPARAM) {
    if (reinterpret_cast<HWND>(wParam) == GetDlgItem(dialog, IDCANCEL)) return 0;
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
    return 1;
}

// Stops the run at the next route; the window stays until the work has ended.
LRESULT onFeedProgressCancel(HWND dialog, WPARAM, UINT, LPARAM) {
    ProgressRun& run = runOf(dialog);
    run.cancelled.store(true);
    SetDlgItemTextA(dialog, IDC_FEED_PROGRESS_TEXT, feedCancellingText);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    return 1;
}
