#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "platform/memory.h"
#include "platform/text.h"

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

namespace {

// What the system's code page 932 has and iconv's lacks: the bytes 0x80, 0xA0 and 0xFD to 0xFF
// are characters of their own.
struct WindowsOnlyCharacter {
    uint16_t unit;
    unsigned char byte;
};
const WindowsOnlyCharacter windowsOnly[] = {
    {0x0080, 0x80}, {0xF8F0, 0xA0}, {0xF8F1, 0xFD}, {0xF8F2, 0xFE}, {0xF8F3, 0xFF},
};

// A unit's code page 932 character, asked of iconv once per conversion and kept in a table:
// 0 not asked yet, 1 none, 0x100 | byte for a single byte, lead << 8 | trail for a pair (a lead
// byte is at least 0x81).
constexpr uint16_t formUnknown = 0, formNone = 1, formSingle = 0x100;

// Converts `size` bytes with `cd` from its initial state; the bytes written, or 0 on any error.
size_t convertWhole(iconv_t cd, const char* text, size_t size, char* out, size_t outSize) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    char* dst = out;
    if (iconv(cd, &in, &size, &dst, &outSize) == static_cast<size_t>(-1) || size != 0) return 0;
    return static_cast<size_t>(dst - out);
}

// The two converters a conversion asks through, opened when first needed. Without them (no
// code page 932 in iconv) no unit beyond ASCII has a character.
struct Cp932Converters {
    iconv_t to = reinterpret_cast<iconv_t>(-1), from = reinterpret_cast<iconv_t>(-1);
    Cp932Converters() = default;
    Cp932Converters(const Cp932Converters&) = delete;
    Cp932Converters& operator=(const Cp932Converters&) = delete;
    ~Cp932Converters() {
        if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
        if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    }
    void open() {
        to = iconv_open("CP932", "UTF-16LE");
        if (to == reinterpret_cast<iconv_t>(-1) && errno == ENOMEM) throw std::bad_alloc();
        from = iconv_open("UTF-16LE", "CP932");
        if (from == reinterpret_cast<iconv_t>(-1) && errno == ENOMEM) throw std::bad_alloc();
    }
    bool ok() const {
        return to != reinterpret_cast<iconv_t>(-1) && from != reinterpret_cast<iconv_t>(-1);
    }
};

// A unit has a character when iconv converts it to one that converts back to the same unit:
// iconv also maps a few characters the code page lacks onto near ones (U+301C onto U+FF5E's
// character), which the system does not count as the unit's own.
uint16_t askForm(const Cp932Converters& converters, uint16_t unit) {
    for (const WindowsOnlyCharacter& w : windowsOnly) {
        if (w.unit == unit) return formSingle | w.byte;
    }
    if ((unit >= 0xD800 && unit <= 0xDFFF) || !converters.ok()) return formNone;
    const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char bytes[4];
    size_t n = convertWhole(converters.to, in, sizeof in, bytes, sizeof bytes);
    if (n != 1 && n != 2) return formNone;
    unsigned char back[4];
    if (convertWhole(converters.from, bytes, n, reinterpret_cast<char*>(back), sizeof back) != 2 ||
        (back[0] | back[1] << 8) != unit) {
        return formNone;
    }
    unsigned char lead = static_cast<unsigned char>(bytes[0]);
    return n == 1 ? formSingle | lead
                  : static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(bytes[1]));
}

}  // namespace

size_t utf16ToCp932(const uint16_t* units, size_t count, char* out, unsigned char* lacking) {
    std::vector<uint16_t, CoreAllocator<uint16_t>> forms;
    Cp932Converters converters;
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        uint16_t unit = units[i];
        if (unit < 0x80) {  // ASCII is its own character
            out[written++] = static_cast<char>(unit);
            continue;
        }
        if (forms.empty()) {
            forms.assign(0x10000, formUnknown);
            converters.open();
        }
        uint16_t& form = forms[unit];
        if (form == formUnknown) form = askForm(converters, unit);
        if (form == formNone) {
            out[written++] = '?';
            lacking[i] = 1;
        } else if (form > (formSingle | 0xFF)) {
            out[written++] = static_cast<char>(form >> 8);
            out[written++] = static_cast<char>(form & 0xFF);
        } else {
            out[written++] = static_cast<char>(form & 0xFF);
        }
    }
    return written;
}
