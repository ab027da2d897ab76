#include <windows.h>

#include <cstring>

#include "cp932/characters.h"
#include "platform/text.h"
#include "text/utf8.h"

namespace {

const UINT japanese = 932;

// Converts one code page 932 character (one or two bytes) to UTF-16; false when it has no
// Unicode meaning.
bool decodeCharacter(const char* text, size_t length, WCHAR* unit) {
    return MultiByteToWideChar(japanese, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), unit,
                               1) == 1;
}

// Writes one code point as UTF-8 into `out` when it fits in `room` bytes; returns bytes written.
size_t putUtf8(uint32_t code, char* out, size_t room) {
    char bytes[4];
    const size_t n = encodeUtf8(code, bytes);
    if (n > room) return 0;
    std::memcpy(out, bytes, n);
    return n;
}

}  // namespace

size_t cp932ToUtf8(const char* text, size_t length, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    size_t written = 0;
    for (size_t pos = 0; pos < length;) {
        size_t step = characterLength(text, pos, length);
        WCHAR unit = 0;
        uint32_t code = decodeCharacter(text + pos, step, &unit) ? unit : 0xFFFD;
        if (code == 0xFFFD) step = 1;  // like iconv: a byte that does not convert, then go on
        size_t n = putUtf8(code, out + written, outSize - 1 - written);
        if (n == 0) break;
        written += n;
        pos += step;
    }
    out[written] = '\0';
    return written;
}

size_t utf16ToCp932(const uint16_t* units, size_t count, char* out, unsigned char* lacking) {
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        WCHAR unit = units[i];
        char bytes[2];
        BOOL lost = FALSE;
        int n = WideCharToMultiByte(japanese, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes, sizeof bytes,
                                    nullptr, &lost);
        WCHAR back = 0;
        if (n > 0 && !lost && MultiByteToWideChar(japanese, 0, bytes, n, &back, 1) == 1 &&
            back == unit) {
            std::memcpy(out + written, bytes, static_cast<size_t>(n));
            written += static_cast<size_t>(n);
        } else {
            out[written++] = '?';
            lacking[i] = 1;
        }
    }
    return written;
}
