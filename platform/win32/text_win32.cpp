#include <windows.h>

#include <cstring>

#include "platform/platform.h"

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
    unsigned char bytes[4];
    size_t n = 0;
    if (code < 0x80) {
        bytes[n++] = static_cast<unsigned char>(code);
    } else if (code < 0x800) {
        bytes[n++] = static_cast<unsigned char>(0xC0 | (code >> 6));
        bytes[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else {
        bytes[n++] = static_cast<unsigned char>(0xE0 | (code >> 12));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    }
    if (n > room) return 0;
    std::memcpy(out, bytes, n);
    return n;
}

// The next code point of UTF-8 or UTF-16LE input and the bytes it takes; U+FFFD for a sequence
// that is not valid.
uint32_t nextCodePoint(const unsigned char* data, size_t size, bool utf16, size_t* used) {
    if (utf16) {
        if (size < 2) {
            *used = size;
            return 0xFFFD;
        }
        uint32_t unit = data[0] | (data[1] << 8);
        *used = 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && size >= 4) {
            uint32_t low = data[2] | (data[3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                *used = 4;
                return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        return (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit;
    }
    unsigned char c = data[0];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    *used = 1;
    if (n == 0 || n > size) return 0xFFFD;
    uint32_t code = n == 1 ? c : c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((data[i] & 0xC0) != 0x80) return 0xFFFD;
        code = (code << 6) | (data[i] & 0x3F);
    }
    *used = n;
    return code;
}

}  // namespace

size_t cp932ToUtf8(const char* text, size_t length, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    size_t written = 0;
    for (size_t pos = 0; pos < length;) {
        size_t step =
            (isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < length) ? 2 : 1;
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

size_t unicodeToCp932(const unsigned char* data, size_t size, bool utf16, char* out,
                      size_t outSize) {
    size_t written = 0;
    for (size_t pos = 0; pos < size;) {
        size_t used = 0;
        uint32_t code = nextCodePoint(data + pos, size - pos, utf16, &used);
        char bytes[2] = {'?', 0};
        int n = 1;
        if (code < 0x10000 && code != 0xFFFD) {
            WCHAR unit = static_cast<WCHAR>(code);
            BOOL lost = FALSE;
            char converted[2];
            int got = WideCharToMultiByte(japanese, WC_NO_BEST_FIT_CHARS, &unit, 1, converted,
                                          sizeof converted, nullptr, &lost);
            if (got > 0 && !lost) {
                std::memcpy(bytes, converted, static_cast<size_t>(got));
                n = got;
            }
        }
        if (written + static_cast<size_t>(n) > outSize) break;
        std::memcpy(out + written, bytes, static_cast<size_t>(n));
        written += static_cast<size_t>(n);
        pos += used;
    }
    return written;
}
