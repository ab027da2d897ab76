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

namespace {

// The UTF-16 units of UTF-8 text of characters up to three bytes (all code page 932 has);
// false for anything else.
bool unitsOf(const char* utf8, size_t length, std::vector<uint16_t>& units) {
    units.clear();
    for (size_t pos = 0; pos < length;) {
        const unsigned char c = static_cast<unsigned char>(utf8[pos]);
        const size_t step = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        uint16_t unit = 0;
        if (step == 0 || pos + step > length || !singleUnit(utf8 + pos, step, &unit)) return false;
        units.push_back(unit);
        pos += step;
    }
    return true;
}

// The whole text goes to Unicode and back as itself: one conversion for all its characters.
bool textSurvives(const char* text, size_t length) {
    std::string utf8(length * 3 + 1, '\0');
    utf8.resize(cp932ToUtf8(text, length, &utf8[0], utf8.size()));
    std::vector<uint16_t> units;
    if (!unitsOf(utf8.data(), utf8.size(), units)) return false;
    std::string back(units.size() * 2, '\0');
    std::vector<unsigned char> lacking(units.size(), 0);
    back.resize(utf16ToCp932(units.data(), units.size(), &back[0], lacking.data()));
    for (unsigned char l : lacking) {
        if (l) return false;
    }
    return back.size() == length && std::memcmp(back.data(), text, length) == 0;
}

// The code of the character at `pos`: its byte, or lead << 8 | trail.
uint16_t codeAt(const char* text, size_t pos, size_t step) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    return step == 2 ? static_cast<uint16_t>(c << 8 | static_cast<unsigned char>(text[pos + 1]))
                     : c;
}

// What the memo says of the text: 1 every character faithful, 2 one is not, 0 some unknown.
uint8_t knownAnswer(const FaithfulText& memo, const char* text, size_t length) {
    uint8_t answer = 1;
    for (size_t pos = 0; pos < length;) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {  // ASCII is its own character
            ++pos;
            continue;
        }
        const size_t step = characterLength(text, pos, length);
        // A lead byte at the end takes the byte after the text with it.
        if (step == 1 && isLeadByte(c)) return 2;
        const uint8_t known = memo.known[codeAt(text, pos, step)];
        if (known == 2) return 2;
        if (known == 0) answer = 0;
        pos += step;
    }
    return answer;
}

}  // namespace

bool readsBackAlike(FaithfulText& memo, const char* text, size_t length) {
    if (length == memo.last.size() && std::memcmp(text, memo.last.data(), length) == 0) {
        return memo.lastAlike;
    }
    memo.last.assign(text, length);
    memo.lastAlike = false;
    if (memo.known.empty()) memo.known.assign(0x10000, 0);
    uint8_t answer = knownAnswer(memo, text, length);
    if (answer == 0) {
        // Characters not met before: the whole text at once, and only when it does not come
        // back alike, each of them on its own to learn which.
        const bool whole = textSurvives(text, length);
        for (size_t pos = 0; pos < length;) {
            const size_t step = characterLength(text, pos, length);
            uint8_t& known = memo.known[codeAt(text, pos, step)];
            if (static_cast<unsigned char>(text[pos]) >= 0x80 && known == 0) {
                known = whole || survives(text + pos, step) ? 1 : 2;
            }
            pos += step;
        }
        answer = knownAnswer(memo, text, length);
    }
    memo.lastAlike = answer == 1;
    return memo.lastAlike;
}
