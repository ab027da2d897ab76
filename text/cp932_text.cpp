#include "text/cp932_text.h"

#include "cp932/fold.h"
#include "platform/text.h"
#include "text/utf8.h"

size_t unitsToCp932(const uint16_t* units, size_t count, char* out, unsigned char* lacking) {
    const size_t written = count == 0 ? 0 : utf16ToCp932(units, count, out, lacking);
    // The system gives each unit the code that folds to itself; folded all the same, in case
    // another system's tables differ. A code stays two bytes, so nothing moves.
    foldDuplicateCodes(out, written);
    return written;
}

Cp932Text utf8ToCp932(std::string_view utf8) {
    std::vector<uint16_t> units;
    units.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const Utf8Character ch = decodeUtf8(utf8, at);
        uint16_t pair[2];
        units.insert(units.end(), pair, pair + encodeUtf16(ch.code, pair));
        at += ch.length;
    }
    Cp932Text text;
    text.bytes.resize(units.size() * 2);
    std::vector<unsigned char> lacks(units.size(), 0);
    text.bytes.resize(unitsToCp932(units.data(), units.size(), &text.bytes[0], lacks.data()));
    for (size_t i = 0; i < units.size(); ++i) {
        if (!lacks[i]) continue;
        const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF;  // from UTF-8: a whole pair
        text.lacking.push_back(
            pair ? 0x10000 + ((units[i] - 0xD800u) << 10) + (units[i + 1] - 0xDC00u) : units[i]);
        i += pair;
    }
    return text;
}
