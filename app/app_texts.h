// The texts of the window and its dialogs, byte for byte in code page 932 (the Japanese in the
// comments is the same text in UTF-8 for the reader of this file).
#pragma once

extern const char columnNameHeader[];       // "名称"
extern const char columnOperationHeader[];  // "処理"
extern const char columnResultHeader[];     // "結果"
extern const char routeFileFilter[];        // "TDFﾌｧｲﾙ\0*.TDF\0\0"
extern const char exportFolderTitle[];      // "ｴｸｽﾎﾟｰﾄ先の選択"
extern const char noticeCaption[];          // "Stavora Desktop"
