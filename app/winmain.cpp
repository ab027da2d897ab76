// The program's start-up: the common controls and COM it needs, the window report sink, the
// main window and its message loop.
#include <windows.h>
// These two build on windows.h.
#include <commctrl.h>
#include <objbase.h>

#include "app/main_window.h"
#include "app/result_log_view.h"
#include "app/taken_files.h"
#include "app/window_state.h"

namespace {

const char acceleratorsName[] = "GENERIC";

int runProgram(HINSTANCE instance, HINSTANCE previous, int showCommand) {
    // The list views, the status bar, the feed's progress bar and the shell's folder browser.
    INITCOMMONCONTROLSEX controls = {sizeof controls,
                                     ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    installWindowReportSink();

    int code = 0;
    if ((previous || registerMainClass(instance)) && createMainWindow(instance, showCommand)) {
        // Files from Explorer, taken once the window is up.
        const std::vector<std::string> files = commandLineFiles();
        if (!files.empty()) takeFilesLater(mainWindow, files);
        code = runMessageLoop(LoadAcceleratorsA(instance, acceleratorsName));
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int showCommand) {
    return runProgram(instance, previous, showCommand);
}
