// How the command-line converter's arguments arrive and its output is written.
#pragma once

// True where command-line arguments arrive in code page 932 (Windows), false where they are
// already the terminal's own bytes.
#ifdef _WIN32
constexpr bool commandLineIsCp932 = true;
#else
constexpr bool commandLineIsCp932 = false;
#endif
