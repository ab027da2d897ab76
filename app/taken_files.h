// Files given to the program from outside: on its command line (Explorer's "Open with", a file
// dropped on the program's icon, a double-click on an associated route file) and dropped on its
// window. They are taken in order: a feed (a zip, or a folder of tables) goes to the feed
// dialog, any other file is imported as File > Import imports a route file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Posted to the main window once it is shown: it then takes the files kept by takeFilesLater.
constexpr UINT takeFilesMessage = WM_APP + 3;

// Whether `path` goes to the feed dialog: a folder, or a file whose name ends in ".zip" in any
// case.
bool isFeedPath(const std::string& path);
// Takes every file of `paths`, in order.
void takeFiles(HWND window, const std::vector<std::string>& paths);
// Keeps `paths` for `window` and posts it takeFilesMessage, so that they are taken once the
// window is up and its messages are read.
void takeFilesLater(HWND window, std::vector<std::string> paths);
// The files named on the program's command line, in order.
std::vector<std::string> commandLineFiles();

LRESULT onTakeFiles(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT onDropFiles(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
