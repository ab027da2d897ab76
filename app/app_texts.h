// The texts of the window and its dialogs, byte for byte in code page 932 (the Japanese in the
// comments is the same text in UTF-8 for the reader of this file).
#pragma once

extern const char columnNameHeader[];       // "名称"
extern const char columnOperationHeader[];  // "処理"
extern const char columnResultHeader[];     // "結果"
extern const char routeFileFilter[];        // "TDFﾌｧｲﾙ\0*.TDF\0\0"
extern const char exportFolderTitle[];      // "ｴｸｽﾎﾟｰﾄ先の選択"
extern const char noticeCaption[];          // "Stavora Desktop"

// Making route files from a feed (File > 時刻表ﾃﾞｰﾀから作成 (GTFS)...).
extern const char feedFileFilter[];        // "GTFSﾌｧｲﾙ\0*.ZIP\0"
extern const char feedFolderTitle[];       // "出力先の選択"
extern const char textFeedOperation[];     // "作成"
extern const char feedRouteHeader[];       // "路線名"
extern const char feedStationsHeader[];    // "駅数"
extern const char feedTripsHeader[];       // "本数"
extern const char feedEditionBetween[];    // "～"
extern const char feedReadingText[];       // "時刻表ﾃﾞｰﾀを読み込んでいます..."
extern const char feedFormingText[];       // "路線ﾌｧｲﾙを作成しています... "
extern const char feedCancellingText[];    // "中止しています..."
extern const char rowNoticePrefix[];       // "通知("
extern const char rowFailurePrefix[];      // "失敗("
extern const char noticeFeedUnreadable[];  // "時刻表ﾃﾞｰﾀを読み込めません。\n"
extern const char noticeFeedNotWritten[];  // "路線ﾌｧｲﾙを作成できません。\n"
extern const char noticeFeedNoRoutes[];    // "作成する路線がありません。\n"
extern const char noticeFeedCancelled[];  // "作成を中止しました。ﾌｧｲﾙは作成されていません。"
extern const char noticeFeedNoneChosen[];  // "路線が選択されていません。"
extern const char noticeFeedWritten[];     // "個の路線ﾌｧｲﾙを作成しました。\n"
