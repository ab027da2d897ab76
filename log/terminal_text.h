// Text from route files and databases on its way to a terminal: its control characters are shown,
// never obeyed, so that a name can neither colour the output nor forge a line or a column.
#pragma once

#include <string>
#include <string_view>

// `utf8` with every C0 control character (TAB, CR and LF among them), DEL and every C1 control
// (U+0080-U+009F, which some terminals obey as ESC sequences) written as `\xNN`, NN its code in
// upper-case hex; everything else, a backslash included, as it is.
std::string terminalText(std::string_view utf8);
