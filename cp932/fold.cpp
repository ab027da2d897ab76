#include "cp932/fold.h"

#include <algorithm>
#include <cstring>

#include "cp932/characters.h"

extern constexpr FoldRow foldRows[] = {
#include "cp932/fold_table.inc"
};
extern constexpr size_t foldRowCount = sizeof foldRows / sizeof foldRows[0];

namespace {

constexpr FoldMarks makeMarks() {
    FoldMarks marks{};
    for (const FoldRow& row : foldRows) marks.bits[row.code >> 6] |= uint64_t{1} << (row.code & 63);
    return marks;
}

}  // namespace

extern constexpr FoldMarks foldMarks = makeMarks();

namespace {

// How many bytes from `text` on, of the eight there, are below 0x80: 8 when all are.
size_t asciiRun(const char* text) {
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    const uint64_t high = word & 0x8080808080808080ull;
    if (high == 0) return 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<size_t>(__builtin_ctzll(high)) / 8;  // the first byte is the lowest
#else
    size_t run = 0;
    while (static_cast<unsigned char>(text[run]) < 0x80) ++run;
    return run;
#endif
}

// Calls `each(pos)` for every double-byte character of `text` that folds, until it returns
// false.
template <class Each>
void forEachFolding(const char* text, size_t length, Each each) {
    for (size_t pos = 0; pos < length;) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            pos += pos + 8 <= length ? asciiRun(text + pos) : 1;
        } else if (!isLeadByte(c) || pos + 1 == length) {
            ++pos;
        } else {
            if (pairFolds(c, static_cast<unsigned char>(text[pos + 1])) && !each(pos)) return;
            pos += 2;
        }
    }
}

}  // namespace

uint16_t foldedCode(unsigned char lead, unsigned char trail) {
    const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
    if (!pairFolds(lead, trail)) return code;
    const FoldRow* row = std::lower_bound(foldRows, foldRows + foldRowCount, code,
                                          [](const FoldRow& r, uint16_t c) { return r.code < c; });
    return row->folded;  // a marked code has its row
}

bool holdsFoldingCode(const char* text, size_t length) {
    bool holds = false;
    forEachFolding(text, length, [&](size_t) {
        holds = true;
        return false;
    });
    return holds;
}

void foldDuplicateCodes(char* text, size_t length) {
    forEachFolding(text, length, [&](size_t pos) {
        foldPair(text + pos);
        return true;
    });
}
