#include "extract/faithful_text.h"

#include <cstring>

const CoreString& readBack(FaithfulText& memo, const char* text, size_t length) {
    // A byte before the text, as a line has one, so that a text starting as a byte-order mark
    // is read as the middle of a line is; the end of the decoded bytes stands for what follows
    // the text in the line, which is never a trail byte to a lead byte at its end.
    memo.written.assign(1, '=');
    memo.written.append(text, length);
    memo.read.clear();
    memo.lacking.clear();
    decodeProfileText(reinterpret_cast<const unsigned char*>(memo.written.data()),
                      memo.written.size(), memo.read, memo.lacking);
    memo.read.erase(0, 1);
    return memo.read;
}

bool readsBackAlike(FaithfulText& memo, const char* text, size_t length) {
    // ASCII reads as itself: most texts are answered without decoding.
    size_t pos = 0;
    while (pos < length && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
    if (pos == length) return true;
    if (length == memo.last.size() && std::memcmp(text, memo.last.data(), length) == 0) {
        return memo.lastAlike;
    }
    const CoreString& read = readBack(memo, text, length);
    memo.last.assign(text, length);
    memo.lastAlike = read.size() == length && std::memcmp(read.data(), text, length) == 0;
    return memo.lastAlike;
}
