// Helpers of the Windows suites: real folders and files under the temporary folder, and reading
// back what the program's windows show.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A fresh folder under the temporary folder, removed with everything in it at the end.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return folder; }

private:
    std::string folder;
};

void writeFile(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read. `exists` tells the two apart.
std::string readFile(const std::string& path, bool* exists = nullptr);
// Copies every file of `from` (no subfolders) into `to`.
void copyFolderFiles(const std::string& from, const std::string& to);
// The folder the test executable lives in, without a trailing separator.
std::string executableFolder();
// The source tree's folder, from the STAVORA_SOURCE_DIR the build passes in, as a Windows path.
std::string sourceFolder();

// A window's text as the program would read it, in the ANSI code page.
std::string windowText(HWND window);
