/*
 * Pins down how byte offsets in UTF-8 text map to line and character positions and back. The table
 * from lineStarts goes, with the text it was built from, into both offsetAt and positionAt. Places
 * that don't exist are pulled to a nearby valid one, not refused.
 */
#include <gtest/gtest.h>

#include "lsp/document.h"

namespace {

TEST(LspDocument, LinesEndAtEachKindOfBreak) {
    EXPECT_EQ(lineStarts(""), (std::vector<size_t>{0}));
    EXPECT_EQ(lineStarts("a\r\nb\nc\rd"), (std::vector<size_t>{0, 3, 5, 7}));
    // A final break opens an empty last line, which starts at the text's size.
    EXPECT_EQ(lineStarts("a\n"), (std::vector<size_t>{0, 2}));
    // The lone CR ends a line at 1; the CR LF after it counts once, giving 3.
    EXPECT_EQ(lineStarts("\r\r\n"), (std::vector<size_t>{0, 1, 3}));
}

// "駅" is 3 bytes, one UTF-16 unit; "𠮷" 4 bytes, two units; both one character.
TEST(LspDocument, PositionsCountTheClientsUnits) {
    const std::string text = "[駅𠮷]=x\r\nb";
    const auto lines = lineStarts(text);
    const struct {
        PositionEncoding encoding;
        uint32_t character;
        size_t offset;
    } cases[] = {
        {PositionEncoding::utf16, 0, 0},   {PositionEncoding::utf16, 2, 4},
        {PositionEncoding::utf16, 4, 8},   {PositionEncoding::utf16, 5, 9},
        {PositionEncoding::utf32, 3, 8},   {PositionEncoding::utf8, 8, 8},
        {PositionEncoding::utf32, 99, 11},  // past the line's end: before its break
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.character) + " in " + positionEncodingName(c.encoding));
        EXPECT_EQ(offsetAt(text, lines, {0, c.character}, c.encoding), c.offset);
        // A clamped column can't round-trip: offset 11 reads back as 6.
        if (c.character != 99) {
            const TextPosition back = positionAt(text, lines, c.offset, c.encoding);
            EXPECT_EQ(back.line, 0u);
            EXPECT_EQ(back.character, c.character);
        }
    }
    // Inside the surrogate pair, inside a character's bytes: the character's start.
    EXPECT_EQ(offsetAt(text, lines, {0, 3}, PositionEncoding::utf16), 4u);
    EXPECT_EQ(positionAt(text, lines, 6, PositionEncoding::utf16).character, 2u);
    EXPECT_EQ(offsetAt(text, lines, {1, 1}, PositionEncoding::utf16), text.size());
    EXPECT_EQ(offsetAt(text, lines, {7, 0}, PositionEncoding::utf16), text.size());
    // Byte 12 is the LF of the CR LF, so the answer is the column where the break starts.
    const TextPosition inBreak = positionAt(text, lines, 12, PositionEncoding::utf16);
    EXPECT_EQ(inBreak.line, 0u);
    EXPECT_EQ(inBreak.character, 7u);
}

}  // namespace
