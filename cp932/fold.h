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

// True when the code `lead`,`trail` comes back as another code.
bool pairFolds(unsigned char lead, unsigned char trail);

// The code `lead`,`trail` comes back as: itself when it does not fold.
uint16_t foldedCode(unsigned char lead, unsigned char trail);

// True when `text` holds a character that folds: a lead byte and the byte after it.
bool holdsFoldingCode(const char* text, size_t length);

// Folds every double-byte character of `text` in place. A lead byte takes the byte after it,
// whatever it is; a lead byte at the end stands alone.
void foldDuplicateCodes(char* text, size_t length);
