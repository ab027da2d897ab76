#include "extract/file_names.h"

#include <cstdio>
#include <cstring>

#include "cp932/characters.h"
#include "extract/faithful_text.h"
#include "platform/command_line.h"
#include "platform/text.h"

namespace {

bool forbiddenByte(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

// A single byte above ASCII that is no character of the code page's table (0x80, 0xA0,
// 0xFD-0xFF; 0x80 is the control U+0080): it reads back as itself, but no name holds it. The
// half-width katakana, 0xA1-0xDF, are characters.
bool noCharacterByte(unsigned char c) {
    return c >= 0x80 && !(c >= 0xA1 && c <= 0xDF);
}

bool trimmedAtEnds(char c) {
    return c == ' ' || c == '.' || c == '\t';
}

unsigned char upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

bool isReservedDeviceName(const std::string& name) {
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL"};
    static const char* const numbered[] = {"COM", "LPT"};
    // Windows reserves the device names whatever follows a dot, and ignores blanks before it.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::string upperStem;
    for (char c : stem)
        upperStem.push_back(static_cast<char>(upper(static_cast<unsigned char>(c))));
    for (const char* device : devices) {
        if (upperStem == device) return true;
    }
    for (const char* prefix : numbered) {
        if (upperStem.size() == 4 && upperStem.compare(0, 3, prefix) == 0 && upperStem[3] >= '1' &&
            upperStem[3] <= '9') {
            return true;
        }
    }
    return false;
}

std::string safeNamePart(const std::string& name) {
    FaithfulText memo;
    return safeNamePart(name, memo);
}

std::string safeNamePart(const std::string& name, FaithfulText& memo) {
    // Most names convert whole: then only the bytes Windows refuses are looked at one by one.
    const bool convert = readsBackAlike(memo, name.data(), name.size());
    std::string out;
    for (size_t pos = 0; pos < name.size();) {
        const size_t step = characterLength(name.data(), pos, name.size());
        const unsigned char c = static_cast<unsigned char>(name[pos]);
        const bool bad = (step == 1 && (forbiddenByte(c) || noCharacterByte(c))) ||
                         (!convert && c >= 0x80 && !readsBackAlike(memo, name.data() + pos, step));
        if (bad) {
            out.push_back('_');
        } else {
            out.append(name, pos, step);
        }
        pos += step;
    }
    // Only single bytes are blanks or dots here: a pair's trail byte is never one.
    size_t first = 0, last = out.size();
    while (first < last && trimmedAtEnds(out[first])) ++first;
    while (last > first && trimmedAtEnds(out[last - 1])) --last;
    out = out.substr(first, last - first);
    out.resize(characterPrefix(out.data(), out.size(), nameLengthLimit));
    while (!out.empty() && trimmedAtEnds(out.back())) out.pop_back();
    if (isReservedDeviceName(out)) out.push_back('_');
    return out;
}

std::string routeFileStem(size_t position, size_t count, const std::string& name,
                          FaithfulText& memo) {
    int digits = 4;
    for (size_t limit = 10000; count >= limit && digits < 20; limit *= 10) ++digits;
    char number[32];
    std::snprintf(number, sizeof number, "%0*zu", digits, position);
    const std::string part = safeNamePart(name, memo);
    return std::string(number) + (part.empty() ? "" : "-" + part);
}

std::string routeFileName(size_t position, size_t count, const std::string& name,
                          FaithfulText& memo) {
    return routeFileStem(position, count, name, memo) + ".tdf";
}

std::string systemFileName(const std::string& cp932Name) {
    return commandLineIsCp932 ? cp932Name
                              : utf8Text<std::string>(cp932Name.data(), cp932Name.size());
}
