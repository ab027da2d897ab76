/*
 * Sorts files given from outside into feeds and route files and takes them one after another.
 * Dropped files are taken at once, while command-line files wait in `kept` until the posted
 * message reaches onTakeFiles.
 */
#include "app/taken_files.h"

#include <shellapi.h>

#include <cstdlib>

#include "app/feed_command.h"
#include "app/wait_cursor.h"
#include "import/route_reader.h"

namespace {
std::vector<std::string> kept;  // for the next takeFilesMessage
}

bool isFeedPath(const std::string& path) {
    // For a missing path this is INVALID_FILE_ATTRIBUTES, which has every bit set, so the
    // directory test alone would call it a folder.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return true;
    }
    // The four bytes are ASCII, never the second byte of a two-byte character.
    return path.size() > 4 && lstrcmpiA(path.c_str() + path.size() - 4, ".zip") == 0;
}

void takeFiles(HWND window, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (isFeedPath(path)) {
            convertFeedFromUser(window, path);
        } else {
            // Lives for one import only, so the wait cursor is gone before a following feed is
            // handled.
            WaitCursorScope busy;
            importRouteFile(path.c_str());
        }
    }
}

void takeFilesLater(HWND window, std::vector<std::string> paths) {
    // Appends, so paths still waiting from an earlier call are not lost.
    kept.insert(kept.end(), paths.begin(), paths.end());
    PostMessageA(window, takeFilesMessage, 0, 0);
}

std::vector<std::string> commandLineFiles() {
    std::vector<std::string> files;
    for (int i = 1; i < __argc; ++i) files.push_back(__argv[i]);
    return files;
}

LRESULT onTakeFiles(HWND window, UINT, WPARAM, LPARAM) {
    std::vector<std::string> paths;
    // Empties `kept` first, so a further takeFilesMessage handled meanwhile cannot take the same
    // files twice.
    paths.swap(kept);
    takeFiles(window, paths);
    return 0;
}

LRESULT onDropFiles(HWND window, UINT, WPARAM wParam, LPARAM) {
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    std::vector<std::string> paths;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        // The length leaves out the closing null: "a.zip" gives 5, needs 6 bytes, and is cut back
        // to 5.
        std::string path(length + 1, '\0');
        path.resize(DragQueryFileA(drop, i, &path[0], length + 1));
        paths.push_back(path);
    }
    // Released before the files are taken: the source of the drop waits for it.
    DragFinish(drop);
    SetForegroundWindow(window);
    takeFiles(window, paths);
    return 0;
}
