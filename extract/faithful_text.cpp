#include "extract/faithful_text.h"

#include <cstring>

#include "cp932/characters.h"

namespace {

// True when the decoder would take `text` at the start of its bytes for a byte-order mark's
// first byte; in a line, something always comes before a text.
bool startsAsMark(const char* text, size_t length) {
    const unsigned char c = length > 0 ? static_cast<unsigned char>(text[0]) : 0;
    return c == 0xEF || c == 0xFE || c == 0xFF;
}

void decode(FaithfulText& memo, const char* text, size_t length) {
    memo.read.clear();
    memo.decoded.lacking.clear();
    memo.decoded.joined.clear();
    decodeProfileText(reinterpret_cast<const unsigned char*>(text), length, memo.read,
                      memo.decoded);
}

}  // namespace

const CoreString& readBack(FaithfulText& memo, const char* text, size_t length) {
    if (!startsAsMark(text, length)) {
        // The end of the decoded bytes stands for what follows the text in its line (a line's
        // end, ")", "]", a quote), which is never a trail byte to a lead byte at its end.
        decode(memo, text, length);
        return memo.read;
    }
    // A byte before the text, as a line has one, so that it is read as the middle of a line is.
    memo.written.assign(1, '=');
    memo.written.append(text, length);
    decode(memo, memo.written.data(), memo.written.size());
    memo.read.erase(0, 1);
    return memo.read;
}

bool readsBackAlike(FaithfulText& memo, const char* text, size_t length) {
    // ASCII reads as itself: most texts are answered without decoding.
    size_t pos = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t run = 8; pos + 8 <= length && run == 8; pos += run) run = asciiRun(bytes + pos);
    while (pos < length && bytes[pos] < 0x80) ++pos;
    if (pos >= length) return true;
    if (length == memo.last.size() && std::memcmp(text, memo.last.data(), length) == 0) {
        return memo.lastAlike;
    }
    const CoreString& read = readBack(memo, text, length);
    memo.last.assign(text, length);
    memo.lastAlike = read.size() == length && std::memcmp(read.data(), text, length) == 0;
    return memo.lastAlike;
}
