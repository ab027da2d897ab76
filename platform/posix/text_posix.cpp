#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

// Converts with iconv, replacing what does not convert by `replacement`; returns bytes written.
size_t convert(const char* from, const char* to, const char* text, size_t length, char* out,
               size_t outSize, const char* replacement, size_t inputStep) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char* dst = out;
    size_t outLeft = outSize;
    size_t replacementLength = std::strlen(replacement);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;
        // An invalid or incomplete sequence: replace one character's worth and go on.
        if (outLeft < replacementLength) break;
        std::memcpy(dst, replacement, replacementLength);
        dst += replacementLength;
        outLeft -= replacementLength;
        size_t step = inputStep <= inLeft ? inputStep : inLeft;
        in += step;
        inLeft -= step;
    }
    iconv_close(cd);
    return static_cast<size_t>(dst - out);
}

}  // namespace

size_t cp932ToUtf8(const char* text, size_t length, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    size_t n = convert("CP932", "UTF-8", text, length, out, outSize - 1, "\xEF\xBF\xBD", 1);
    out[n] = '\0';
    return n;
}

size_t unicodeToCp932(const unsigned char* data, size_t size, bool utf16, char* out,
                      size_t outSize) {
    return convert(utf16 ? "UTF-16LE" : "UTF-8", "CP932", reinterpret_cast<const char*>(data), size,
                   out, outSize, "?", utf16 ? 2 : 1);
}
