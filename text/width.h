// How wide a character is on a terminal, as compilers and Emacs count display columns.
#pragma once

#include <cstdint>

// How many terminal columns character `code` takes: 0 (a combining mark, a format character), 1
// or 2 (East Asian Wide and Fullwidth), from text/display_width.inc. A tab is the caller's.
unsigned displayWidth(uint32_t code);
