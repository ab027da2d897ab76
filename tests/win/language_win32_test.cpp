// The user's language on Windows, and Japanese on a Windows console. Run under the Japanese Wine
// of scripts/wine-env.sh.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "log/language.h"

namespace {

const char* const languageVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// The variables that choose the language taken away for the test's time, then put back.
struct WithoutLanguageVariables {
    std::vector<std::pair<std::string, std::string>> saved;
    WithoutLanguageVariables() {
        for (const char* name : languageVariables) {
            if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
            _putenv_s(name, "");  // an empty value removes the variable
        }
    }
    ~WithoutLanguageVariables() {
        for (const char* name : languageVariables) _putenv_s(name, "");
        for (const auto& [name, value] : saved) _putenv_s(name.c_str(), value.c_str());
    }
};

// With none of LC_ALL, LC_MESSAGES and LANG set, as a Windows user has them, the user's UI
// language decides: Japanese here, as Wine takes it from the Japanese locale it started in.
TEST(Win32Language, WithoutTheVariablesTheUserInterfaceLanguageDecides) {
    ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_JAPANESE)
        << "the suite runs in the Japanese Wine of scripts/wine-env.sh";
    WithoutLanguageVariables none;
    EXPECT_EQ(userLanguageCode(), "ja");
    EXPECT_EQ(userLanguage(), Language::japanese);
    _putenv_s("LC_MESSAGES", "C");
    EXPECT_EQ(userLanguageCode(), "C") << "a variable that is set wins over the system";
    EXPECT_EQ(userLanguage(), Language::english);
}

// stavora.exe run on a console with Japanese asked for: what the console holds is the Japanese
// text itself, not its UTF-8 bytes read in the console's code page.
TEST(Win32Language, JapaneseReachesAConsoleAsItsCharacters) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE) << GetLastError();

    std::string exe = STAVORA_EXE;
    if (!exe.empty() && exe[0] == '/') exe = "Z:" + exe;  // the build tree's path, as Wine maps it
    for (char& c : exe) {
        if (c == '/') c = '\\';
    }
    std::string commandLine = "\"" + exe + "\" --help";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nullptr;
    start.hStdOutput = console;
    start.hStdError = console;
    PROCESS_INFORMATION child = {};
    WithoutLanguageVariables none;
    _putenv_s("LANG", "ja_JP.UTF-8");
    const BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &start, &child);
    ASSERT_TRUE(started) << commandLine << ": " << GetLastError();
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    EXPECT_EQ(status, 0u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * (info.dwCursorPosition.Y + 1);
    std::wstring shown(cells, L' ');
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(console, &shown[0], cells, {0, 0}, &read));
    shown.resize(read);
    CloseHandle(console);
    FreeConsole();
    // Each character once or in both cells it takes: 使 and 方 of the usage's 使い方, 路線 of
    // the help.
    EXPECT_NE(shown.find(L"\x4F7F"), std::wstring::npos) << "使 of 使い方";
    EXPECT_NE(shown.find(L"\x65B9"), std::wstring::npos) << "方 of 使い方";
    EXPECT_NE(shown.find(L"stavora convert [--out DIR]"), std::wstring::npos);
    EXPECT_NE(shown.find(L"\x8DEF\x7DDA"), std::wstring::npos) << "路線 of the help";
}

}  // namespace
