#include "log/texts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "log/terminal_text.h"
#include "platform/text.h"
#include "tests/unicode_text.h"

namespace {

std::string utf8(const char* cp932) {
    char out[1024];
    cp932ToUtf8(cp932, std::strlen(cp932), out, sizeof out);
    return out;
}

// The reporting texts are kept as code page 932 bytes; this reads them back as the user sees them.
TEST(Texts, AreTheProgramsOwnWordsInCodePage932) {
    const struct {
        const char* cp932;
        const char* shown;
    } cases[] = {
        {textImport, "ｲﾝﾎﾟｰﾄ"},
        {textExport, "ｴｸｽﾎﾟｰﾄ"},
        {textSuccess, "成功"},
        {textFailure, "失敗"},
        {textPictureNotFound, "通知(ｲﾒｰｼﾞﾌｧｲﾙが見つかりません。ﾃﾞｰﾀ無しとして扱います。)"},
        {textPictureBadFormat, "中止(ﾌｧｲﾙﾌｫｰﾏｯﾄが異なります。)"},
        {textPictureNotMono, "中止(ﾓﾉｸﾛﾋﾞｯﾄﾏｯﾌﾟを指定してください。)"},
        {textPictureTooLarge, "中止(ｲﾒｰｼﾞが大きすぎます。)"},
        {textExportEmptyRow, "失敗(ﾃﾞｰﾀがｲﾝﾎﾟｰﾄされていません。)"},
        {textExportCannotCreateRow, "失敗(ﾌｧｲﾙが作成できません。)"},
        {textExportWriteFailedRow, "失敗(ﾌｧｲﾙの書き込みに失敗しました。)"},
        {textExportTooManyRow, "失敗(ﾚｺｰﾄﾞ数が多すぎます。)"},
        {textRecordTooLargeRow, "通知(ﾚｺｰﾄﾞが大きすぎます。ﾊﾝﾄﾞﾍﾙﾄﾞに転送できません。)"},
        {noticeImportDone, "ｲﾝﾎﾟｰﾄが終了しました。"},
        {noticeCannotImport, "指定ﾌｧｲﾙをｲﾝﾎﾟｰﾄできません。\n内容に誤りが無いか確認してください。"},
        {noticeRegistryFull, "登録数を超えました。\nこれ以上登録できません。"},
        {noticeExportDone, "ｴｸｽﾎﾟｰﾄが終了しました。"},
        {noticeExportEmpty, "ﾃﾞｰﾀがｲﾝﾎﾟｰﾄされていません。"},
        {noticeCannotCreate, "ﾌｧｲﾙが作成できません。"},
        {noticeWriteFailed, "ﾌｧｲﾙの書き込みに失敗しました。"},
        {noticeTooManyRecords, "ﾚｺｰﾄﾞ数が多すぎます。"},
        {noticeRecordsTooLarge, "ﾊﾝﾄﾞﾍﾙﾄﾞに転送できないﾚｺｰﾄﾞがあります。"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8(c.cp932), c.shown);
    EXPECT_EQ(utf8(textMissingTextPrefix) + "S" + utf8(textMissingTextInfix) + "K" +
                  utf8(textMissingTextSuffix),
              "通知([S]のKに指定された文字列がありません。)");
}

// What a Unicode route file's text becomes: a character for every UTF-16 code unit.
TEST(Texts, Utf16BecomesCodePage932ACharacterAUnit) {
    expectUtf16Conversions();
}

}  // namespace

// A name from a file reaches the terminal with its control characters shown, not obeyed: no
// colour, no forged line or column; other text, Japanese and a backslash included, unchanged.
TEST(TerminalText, ShowsControlCharactersAndKeepsTheRest) {
    const struct {
        const char* in;
        const char* shown;
    } cases[] = {
        {"港町", "港町"},
        {"a\\b", "a\\b"},
        {"\x1B[31mred", "\\x1B[31mred"},
        {"one\nfake.tdf:1:1: error", "one\\x0Afake.tdf:1:1: error"},
        {"cr\rtab\t", "cr\\x0Dtab\\x09"},
        {"del\x7F", "del\\x7F"},
        {"csi\xC2\x9B" "31m", "csi\\x9B31m"},
        {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},
        {"cut\xC2", "cut\xC2"},
    };
    for (const auto& c : cases) EXPECT_EQ(terminalText(c.in), c.shown) << c.in;
}
