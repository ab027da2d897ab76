#include "extract/faithful_text.h"

#include <cstring>

#include "cp932/characters.h"
#include "platform/text.h"

namespace {

// The one UTF-16 unit of a UTF-8 character of up to three bytes; false for anything else (the
// replacement character included: no code page 932 character converts to it).
bool singleUnit(const char* utf8, size_t length, uint16_t* unit) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    uint32_t code = 0;
    if (length == 1 && byte(0) < 0x80) {
        code = byte(0);
    } else if (length == 2 && (byte(0) & 0xE0) == 0xC0) {
        code = (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    } else if (length == 3 && (byte(0) & 0xF0) == 0xE0) {
        code = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    } else {
        return false;
    }
    if (code == 0xFFFD) return false;
    *unit = static_cast<uint16_t>(code);
    return true;
}

// A character goes to Unicode and back with the system's own tables.
bool survives(const char* character, size_t length) {
    char utf8[8];
    uint16_t unit = 0;
    if (!singleUnit(utf8, cp932ToUtf8(character, length, utf8, sizeof utf8), &unit)) return false;
    char back[2];
    unsigned char lacking = 0;
    const size_t n = utf16ToCp932(&unit, 1, back, &lacking);
    return !lacking && n == length && back[0] == character[0] &&
           (length == 1 || back[1] == character[1]);
}

}  // namespace

bool readsBackAlike(FaithfulText& memo, const char* text, size_t length) {
    if (length == memo.last.size() && std::memcmp(text, memo.last.data(), length) == 0) {
        return memo.lastAlike;
    }
    memo.last.assign(text, length);
    memo.lastAlike = false;
    if (memo.known.empty()) memo.known.assign(0x10000, 0);
    for (size_t pos = 0; pos < length;) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {  // ASCII is its own character
            ++pos;
            continue;
        }
        const size_t step = characterLength(text, pos, length);
        // A lead byte at the end takes the byte after the text with it.
        if (step == 1 && isLeadByte(c)) return false;
        const uint16_t code =
            step == 2 ? static_cast<uint16_t>(c << 8 | static_cast<unsigned char>(text[pos + 1]))
                      : c;
        uint8_t& answer = memo.known[code];
        if (answer == 0) answer = survives(text + pos, step) ? 1 : 2;
        if (answer == 2) return false;
        pos += step;
    }
    memo.lastAlike = true;
    return true;
}
