// Code page 932's duplicate codes, folded as the system folds them. Windows reads a route file
// through Unicode and gives its text back in code page 932, so a character that has two codes
// (an NEC-selected IBM extension and the IBM extension, an NEC row 13 sign and its JIS twin)
// comes back as the code the way back prefers, and a pair that is no character as the middle
// dot "・". A code always folds to a code of two bytes, so text folds in place.
#pragma once

#include <cstddef>
#include <cstdint>

// A double-byte code as the system reads it, the code it comes back as, and the UTF-16 unit it
// went through; the rows are those of cp932/fold_table.inc, in the order of their codes.
struct FoldRow {
    uint16_t code, folded, unit;
};
extern const FoldRow foldRows[];
extern const size_t foldRowCount;

// One bit for every double-byte code that folds, by its code (lead << 8 | trail). Most text is
// of codes without a row, and a bit is all they cost.
struct FoldMarks {
    uint64_t bits[0x10000 / 64];
};
extern const FoldMarks foldMarks;

// True when the code `lead`,`trail` comes back as another code.
inline bool pairFolds(unsigned char lead, unsigned char trail) {
    const unsigned code = static_cast<unsigned>(lead) << 8 | trail;
    return (foldMarks.bits[code >> 6] >> (code & 63) & 1u) != 0;
}

// The code `lead`,`trail` comes back as: itself when it does not fold.
uint16_t foldedCode(unsigned char lead, unsigned char trail);

// Folds the double-byte character at `pair` in place when it folds.
inline void foldPair(char* pair) {
    const unsigned char lead = static_cast<unsigned char>(pair[0]);
    const unsigned char trail = static_cast<unsigned char>(pair[1]);
    if (!pairFolds(lead, trail)) return;
    const uint16_t folded = foldedCode(lead, trail);
    pair[0] = static_cast<char>(folded >> 8);
    pair[1] = static_cast<char>(folded & 0xFF);
}

// True when `text` holds a character that folds: a lead byte and the byte after it.
bool holdsFoldingCode(const char* text, size_t length);

// Folds every double-byte character of `text` in place. A lead byte takes the byte after it,
// whatever it is; a lead byte at the end stands alone.
void foldDuplicateCodes(char* text, size_t length);
