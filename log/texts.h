// Every text the program reports, byte for byte in code page 932 (the Japanese shown in the
// comments is the same text in UTF-8 for the reader of this file).
#pragma once

// Operation column: import
extern const char textImport[];  // "ｲﾝﾎﾟｰﾄ"

// Operation column: export
extern const char textExport[];   // "ｴｸｽﾎﾟｰﾄ"
extern const char textSuccess[];  // "成功"
extern const char textFailure[];  // "失敗"

// Missing-text row: prefix, section, infix, key, suffix
extern const char textMissingTextPrefix[];  // "通知(["
extern const char textMissingTextInfix[];   // "]の"
extern const char textMissingTextSuffix[];  // "に指定された文字列がありません。)"
extern const char
    textPictureNotFound[];  // "通知(ｲﾒｰｼﾞﾌｧｲﾙが見つかりません。ﾃﾞｰﾀ無しとして扱います。)"
extern const char textPictureBadFormat[];  // "中止(ﾌｧｲﾙﾌｫｰﾏｯﾄが異なります。)"
extern const char textPictureNotMono[];  // "中止(ﾓﾉｸﾛﾋﾞｯﾄﾏｯﾌﾟを指定してください。)"
extern const char textPictureTooLarge[];  // "中止(ｲﾒｰｼﾞが大きすぎます。)"
extern const char textExportEmptyRow[];  // "失敗(ﾃﾞｰﾀがｲﾝﾎﾟｰﾄされていません。)"
extern const char textExportCannotCreateRow[];  // "失敗(ﾌｧｲﾙが作成できません。)"
extern const char textExportWriteFailedRow[];  // "失敗(ﾌｧｲﾙの書き込みに失敗しました。)"
extern const char textExportTooManyRow[];  // "失敗(ﾚｺｰﾄﾞ数が多すぎます。)"
// A record too large for the handheld: "通知(ﾚｺｰﾄﾞが大きすぎます。ﾊﾝﾄﾞﾍﾙﾄﾞに転送できません。)"
extern const char textRecordTooLargeRow[];

// Notices
extern const char noticeImportDone[];  // "ｲﾝﾎﾟｰﾄが終了しました。"
extern const char
    noticeCannotImport[];  // "指定ﾌｧｲﾙをｲﾝﾎﾟｰﾄできません。\n内容に誤りが無いか確認してください。"
extern const char noticeRegistryFull[];  // "登録数を超えました。\nこれ以上登録できません。"
extern const char noticeExportDone[];  // "ｴｸｽﾎﾟｰﾄが終了しました。"
extern const char noticeExportEmpty[];  // "ﾃﾞｰﾀがｲﾝﾎﾟｰﾄされていません。"
extern const char noticeCannotCreate[];    // "ﾌｧｲﾙが作成できません。"
extern const char noticeWriteFailed[];     // "ﾌｧｲﾙの書き込みに失敗しました。"
extern const char noticeTooManyRecords[];  // "ﾚｺｰﾄﾞ数が多すぎます。"
extern const char noticeRecordsTooLarge[];  // "ﾊﾝﾄﾞﾍﾙﾄﾞに転送できないﾚｺｰﾄﾞがあります。"
