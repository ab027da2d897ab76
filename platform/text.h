// Code page 932 text converted with the system's own tables (iconv on POSIX, kernel32 on
// Windows).
#pragma once

#include <cstddef>
#include <cstdint>

// Converts code page 932 text to UTF-8, writing at most outSize - 1 bytes and a terminating zero.
// Bytes that do not convert become U+FFFD. Returns the number of bytes written.
size_t cp932ToUtf8(const char* text, size_t length, char* out, size_t outSize);

// The same conversion into a string of the caller's type, sized for it: a code page 932
// character takes at most 3 bytes of UTF-8.
template <class String>
String utf8Text(const char* text, size_t length) {
    String out(length * 3 + 1, '\0');
    out.resize(cp932ToUtf8(text, length, &out[0], out.size()));
    return out;
}

// Converts `count` UTF-16 code units to code page 932 into `out` (room for two bytes a unit), one
// character a unit: the unit's own code page 932 character, the one that converts back to that
// unit (of a character with two codes, the one the system gives, which cp932/fold.h leaves as it
// is); or, for a unit without one (a character the code page lacks, half of a surrogate pair),
// "?", and then lacking[i] is set to 1 for that unit (the other flags are left alone). Returns
// the bytes written. Throws std::bad_alloc when memory runs out.
size_t utf16ToCp932(const uint16_t* units, size_t count, char* out, unsigned char* lacking);
