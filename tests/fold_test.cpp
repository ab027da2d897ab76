// Code page 932's duplicate codes folded as the system folds them, on text as the profile reader
// holds it.
#include "cp932/fold.h"

#include <gtest/gtest.h>

#include <string>

#include "cp932/characters.h"

namespace {

std::string folded(std::string text) {
    foldDuplicateCodes(&text[0], text.size());
    return text;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15], ' '};
    return out;
}

TEST(Fold, FoldsCodesAsTheSystemReadsThem) {
    struct Case {
        const char* name;
        std::string text, expected;
    };
    const Case cases[] = {
        {"NEC-selected IBM extension to the IBM one (髙)", "\xEE\xE0", "\xFB\xFC"},
        {"NEC row 13 sign to its JIS twin (≒)", "\x87\x90", "\x81\xE0"},
        {"NEC row 13 ∵ to its JIS twin", "\x87\x9A", "\x81\xE6"},
        {"IBM Roman numeral to NEC row 13 (Ⅰ)", "\xFA\x4A", "\x87\x54"},
        {"IBM ㈱ to NEC row 13", "\xFA\x58", "\x87\x8A"},
        {"IBM ¬ to JIS", "\xFA\x54", "\x81\xCA"},
        {"a code that is no character to the middle dot", "\x85\x40", "\x81\x45"},
        {"an unused code in a used row", "\x81\xAD", "\x81\x45"},
        {"the codes folded to stay", "\xFB\xFC\x81\xE0\x87\x54\x87\x8A\x81\xCA\x81\x45",
         "\xFB\xFC\x81\xE0\x87\x54\x87\x8A\x81\xCA\x81\x45"},
        {"kanji, kana and a user-defined code stay", "\x88\x9F\x8D\x60\x82\xA0\xF0\x40\xF9\xFC",
         "\x88\x9F\x8D\x60\x82\xA0\xF0\x40\xF9\xFC"},
        {"half-width katakana and single bytes stay", "\xB1\xDF\xA0\x80\xFD",
         "\xB1\xDF\xA0\x80\xFD"},
        // A trail byte that could start a folding code is not read as one: 0x8187 is ∞, 0x9040
        // a kanji; 0x87 0x90 read on its own would fold.
        {"a folding code across two characters stays", "\x81\x87\x90\x40", "\x81\x87\x90\x40"},
        {"after one ASCII byte", "a\xEE\xE0", "a\xFB\xFC"},
        {"across the end of a run of eight ASCII bytes", "abcdefg\xEE\xE0z", "abcdefg\xFB\xFCz"},
        {"after a long ASCII run", "abcdefghijklmnop\x87\x90", "abcdefghijklmnop\x81\xE0"},
        {"every one in a row", "\xEE\xE0\x87\x90\xEE\xE0", "\xFB\xFC\x81\xE0\xFB\xFC"},
        {"a lead byte at the end stands alone", "a\xEE", "a\xEE"},
        {"a lead byte takes a byte that is no trail byte with it", "\xEE\x0A\x87\x90",
         "\xEE\x0A\x81\xE0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(folded(c.text)), hex(c.expected));
        bool changes = c.text != c.expected;
        EXPECT_EQ(holdsFoldingCode(c.text.data(), c.text.size()), changes);
    }
}

// The rows are what the in-place fold and the look-ups rely on: in the order of their codes, each
// a double-byte character that comes back as another double-byte character, which itself stays.
// Folding text twice then gives what folding it once gives, and a looked-up name folds to the
// name stored for it.
TEST(Fold, EveryFoldedCodeIsOneThatStays) {
    ASSERT_GT(foldRowCount, 0u);
    for (size_t i = 0; i < foldRowCount; ++i) {
        const FoldRow& row = foldRows[i];
        SCOPED_TRACE(hex(std::string{char(row.code >> 8), char(row.code & 0xFF)}));
        if (i > 0) {
            EXPECT_LT(foldRows[i - 1].code, row.code);
        }
        EXPECT_TRUE(isLeadByte(static_cast<unsigned char>(row.code >> 8)));
        EXPECT_TRUE(isLeadByte(static_cast<unsigned char>(row.folded >> 8)));
        EXPECT_NE(row.code, row.folded);
        EXPECT_TRUE(pairFolds(static_cast<unsigned char>(row.code >> 8), row.code & 0xFF));
        EXPECT_EQ(foldedCode(static_cast<unsigned char>(row.code >> 8), row.code & 0xFF),
                  row.folded);
        EXPECT_FALSE(pairFolds(static_cast<unsigned char>(row.folded >> 8), row.folded & 0xFF));
    }
}

}  // namespace
