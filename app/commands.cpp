#include "app/commands.h"

#include <cstring>

#include "app/app_texts.h"
#include "app/tables.h"
#include "app/wait_cursor.h"
#include "app/window_state.h"
#include "export/pdb_writer.h"
#include "import/route_reader.h"

namespace {

const char aboutBoxName[] = "AboutBox";

// Keeps a centred edge on the screen. The far edge is tested only when the near one is on the
// screen, so a dialog larger than the screen keeps its left or top edge off it.
int placeOnScreen(int start, int size, int screenSize) {
    if (start < 0) return 0;
    if (start + size > screenSize) return screenSize - size;
    return start;
}

}  // namespace

void fillOpenFileSettings(OPENFILENAMEA& settings, HWND owner, char* file, char* fileTitle) {
    std::memset(&settings, 0, sizeof settings);
    // The structure as it was before Windows 2000 added its last fields.
    settings.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    settings.hwndOwner = owner;
    settings.lpstrFilter = routeFileFilter;
    settings.nFilterIndex = 1;
    settings.lpstrFile = file;
    settings.nMaxFile = commandPathBytes;
    settings.lpstrFileTitle = fileTitle;
    settings.nMaxFileTitle = commandPathBytes;
    settings.Flags = OFN_FILEMUSTEXIST;
}

void fillFolderBrowserSettings(BROWSEINFOA& settings, HWND owner) {
    std::memset(&settings, 0, sizeof settings);
    settings.hwndOwner = owner;
    settings.lpszTitle = exportFolderTitle;
    settings.ulFlags = BIF_RETURNONLYFSDIRS;
}

LRESULT onImport(HWND window, WPARAM, UINT, LPARAM) {
    char file[commandPathBytes] = {};
    char fileTitle[commandPathBytes] = {};
    OPENFILENAMEA settings;
    fillOpenFileSettings(settings, window, file, fileTitle);
    if (GetOpenFileNameA(&settings)) {
        WaitCursorScope busy;
        importRouteFile(file);
    }
    return 0;
}

LRESULT onExport(HWND window, WPARAM, UINT, LPARAM) {
    BROWSEINFOA settings;
    fillFolderBrowserSettings(settings, window);
    LPITEMIDLIST chosen = SHBrowseForFolderA(&settings);
    if (!chosen) return 0;
    char folder[commandPathBytes] = {};
    BOOL isFolder = SHGetPathFromIDListA(chosen, folder);
    CoTaskMemFree(chosen);
    if (isFolder) {
        WaitCursorScope busy;
        exportDatabase(folder);
    }
    return 0;
}

LRESULT onExit(HWND window, WPARAM, UINT, LPARAM) {
    DestroyWindow(window);
    return 0;
}

LRESULT onAbout(HWND window, WPARAM, UINT, LPARAM) {
    DialogBoxParamA(appInstance, aboutBoxName, window, aboutBoxProc, 0);
    return 0;
}

LRESULT onAboutBoxInit(HWND dialog, UINT, WPARAM, LPARAM) {
    centerOverOwner(dialog, GetWindow(dialog, GW_OWNER));
    return 1;  // the dialog manager then focuses the OK button
}

LRESULT onAboutBoxEnd(HWND dialog, WPARAM, UINT, LPARAM) {
    EndDialog(dialog, 1);
    return 1;
}

void centerOverOwner(HWND dialog, HWND owner) {
    RECT box = {}, frame = {};
    GetWindowRect(dialog, &box);
    GetWindowRect(owner, &frame);
    const int dw = box.right - box.left, dh = box.bottom - box.top;
    const int ow = frame.right - frame.left, oh = frame.bottom - frame.top;

    // The whole display, not the work area: the dialog may cover a task bar.
    HDC screen = GetDC(dialog);
    const int sw = GetDeviceCaps(screen, HORZRES), sh = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(dialog, screen);

    const int x = placeOnScreen(frame.left + (ow - dw) / 2, dw, sw);
    const int y = placeOnScreen(frame.top + (oh - dh) / 2, dh, sh);
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
