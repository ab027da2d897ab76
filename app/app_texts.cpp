#include "app/app_texts.h"

const char columnNameHeader[] = "\x96\xBC\x8F\xCC";
const char columnOperationHeader[] = "\x8F\x88\x97\x9D";
const char columnResultHeader[] = "\x8C\x8B\x89\xCA";
// Display text and pattern, each ending with a zero, and one more zero ending the list (the
// literal's own terminator).
const char routeFileFilter[] = "TDF\xCC\xA7\xB2\xD9\0*.TDF\0";
const char exportFolderTitle[] = "\xB4\xB8\xBD\xCE\xDF\xB0\xC4\x90\xE6\x82\xCC\x91\x49\x91\xF0";
const char noticeCaption[] = "Stavora Desktop";
