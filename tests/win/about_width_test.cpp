// The About dialog's texts as they are drawn: each one-line static must hold its whole text in
// the font the control draws with, or the end of the text (the version) wraps out of sight.
// The fonts' own sizes come from the prefix scripts/wine-env.sh sets up.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/tables.h"
#include "app/window_state.h"
#include "tests/win/app_support.h"
#include "tests/win/win_support.h"

namespace {

struct TextFit {
    std::string text;
    int textWidth = 0, clientWidth = 0;
};

struct AboutMeasure {
    std::vector<TextFit> fits;
    int averageCharWidth = 0;  // the dialog base unit: A-Z and a-z in the dialog's font
};

// Measures `text` in the font `control` draws with.
SIZE extentInFont(HWND control, const std::string& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

BOOL CALLBACK measureStatic(HWND child, LPARAM param) {
    auto* seen = reinterpret_cast<AboutMeasure*>(param);
    char className[16] = {};
    GetClassNameA(child, className, sizeof className);
    const LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
    if (lstrcmpiA(className, "Static") != 0 || type == SS_ICON) return TRUE;
    TextFit fit;
    fit.text = windowText(child);
    const SIZE size = extentInFont(child, fit.text);
    RECT client;
    GetClientRect(child, &client);
    fit.textWidth = size.cx;
    fit.clientWidth = client.right - client.left;
    seen->fits.push_back(fit);
    return TRUE;
}

TEST(AboutBoxTexts, EveryStaticTextFitsItsControlOnOneLine) {
    MainWindowSession session;
    AboutMeasure seen;
    DialogScript script({[&](HWND dialog) {
        EnumChildWindows(dialog, measureStatic, reinterpret_cast<LPARAM>(&seen));
        HWND ok = GetDlgItem(dialog, IDOK);
        const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        if (ok) seen.averageCharWidth = (extentInFont(ok, letters).cx + 26) / 52;
        pressButton(dialog, IDOK);
    }});
    EXPECT_EQ(DialogBoxParamA(appInstance, "AboutBox", mainWindow, aboutBoxProc, 0), 1);
    EXPECT_FALSE(script.timedOut());

    std::vector<std::string> texts;
    for (const TextFit& fit : seen.fits) texts.push_back(fit.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Stavora Desktop Version 1.0",
                                               "Made by the Stavora Desktop project"}));
    for (const TextFit& fit : seen.fits) {
        SCOPED_TRACE(fit.text);
        EXPECT_GT(fit.textWidth, 0);
        // With room for one more average character, so a font a little wider still fits.
        EXPECT_GT(seen.averageCharWidth, 0);
        EXPECT_LE(fit.textWidth + seen.averageCharWidth, fit.clientWidth)
            << "the text wraps or nearly does: " << fit.textWidth << " px in a control "
            << fit.clientWidth << " px wide";
        std::printf("  \"%s\": %d px of text in %d px (dialog base unit %d px)\n", fit.text.c_str(),
                    fit.textWidth, fit.clientWidth, seen.averageCharWidth);
    }
}

// The ink `text` leaves when drawn black on white in `font`, in whole black pixels (smoothed
// edges count by their darkness).
int inkOf(HFONT font, const char* text) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 32);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all = {0, 0, 64, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 4, 4, text, lstrlenA(text));
    int darkness = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            darkness += 765 - GetRValue(c) - GetGValue(c) - GetBValue(c);
        }
    }
    const int ink = darkness / 765;
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
}

// Route and station names are full of "_"; the fonts the About dialog, the message boxes and the
// result list draw with must show it at their 12 px.
TEST(AboutBoxTexts, TheDialogAndListFontsDrawAnUnderscore) {
    MainWindowSession session;
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    struct Case {
        const char* what;
        HFONT font;
    } cases[] = {
        {"the dialog font", CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0,
                                        0, L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF")},
        {"the message font", CreateFontIndirectA(&metrics.lfMessageFont)},
        {"the result list's font",
         reinterpret_cast<HFONT>(SendMessageA(resultLogView, WM_GETFONT, 0, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wchar_t face[LF_FACESIZE] = {};
        char faceUtf8[4 * LF_FACESIZE] = {};
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, c.font);
        GetTextFaceW(dc, LF_FACESIZE, face);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        const int withUnderscore = inkOf(c.font, "a_b"), without = inkOf(c.font, "ab");
        WideCharToMultiByte(CP_UTF8, 0, face, -1, faceUtf8, sizeof faceUtf8, nullptr, nullptr);
        std::printf("  %s (%s): \"a_b\" %d dark pixels, \"ab\" %d\n", c.what, faceUtf8,
                    withUnderscore, without);
        // An underscore at 12 px is a line of 5 or more pixels; 3 leaves room for smoothing.
        EXPECT_GE(withUnderscore, without + 3);
    }
    DeleteObject(cases[0].font);
    DeleteObject(cases[1].font);
}

}  // namespace
