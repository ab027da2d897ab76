#include <gtest/gtest.h>

#include <stdexcept>

#include "lsp/document.h"
#include "lsp/positions.h"

namespace {

TEST(LspDocument, LinesEndAtEachKindOfBreak) {
    EXPECT_EQ(lineStarts(""), (std::vector<size_t>{0}));
    EXPECT_EQ(lineStarts("a\r\nb\nc\rd"), (std::vector<size_t>{0, 3, 5, 7}));
    EXPECT_EQ(lineStarts("a\n"), (std::vector<size_t>{0, 2}));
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
    const TextPosition inBreak = positionAt(text, lines, 12, PositionEncoding::utf16);
    EXPECT_EQ(inBreak.line, 0u);
    EXPECT_EQ(inBreak.character, 7u);
}

// A message's range is taken only with whole numbers from 0 that fit 32 bits and an end not
// before its start: a negative number would wrap to the text's end, a reversed range be read
// the other way round.
TEST(LspDocument, RangesOfAMessageAreCheckedBeforeUse) {
    const struct {
        const char* range;
        bool taken;
    } cases[] = {
        {R"({"start": {"line": 1, "character": 2}, "end": {"line": 1, "character": 2}})", true},
        {R"({"start": {"line": 1, "character": 9}, "end": {"line": 2, "character": 0}})", true},
        {R"({"start": {"line": 0, "character": 0}, "end": {"line": 4294967295, "character": 4294967295}})",
         true},
        {R"({"start": {"line": -1, "character": -1}, "end": {"line": 0, "character": 0}})", false},
        {R"({"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": -1}})", false},
        {R"({"start": {"line": 0, "character": 0}, "end": {"line": 4294967296, "character": 0}})",
         false},
        {R"({"start": {"line": 0, "character": 1.5}, "end": {"line": 0, "character": 2}})", false},
        {R"({"start": {"line": 0, "character": "1"}, "end": {"line": 0, "character": 2}})", false},
        {R"({"start": {"line": 1, "character": 2}, "end": {"line": 1, "character": 1}})", false},
        {R"({"start": {"line": 2, "character": 0}, "end": {"line": 1, "character": 9}})", false},
        {R"({"start": {"line": 0, "character": 0}})", false},
        {R"({"start": {"line": 0}, "end": {"line": 0, "character": 0}})", false},
        {R"([0, 0])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const nlohmann::json range = nlohmann::json::parse(c.range);
        if (!c.taken) {
            EXPECT_THROW(messageRange(range), std::invalid_argument);
            continue;
        }
        const PositionRange read = messageRange(range);
        EXPECT_EQ(read.start.line, range["start"]["line"].get<uint32_t>());
        EXPECT_EQ(read.start.character, range["start"]["character"].get<uint32_t>());
        EXPECT_EQ(read.end.line, range["end"]["line"].get<uint32_t>());
        EXPECT_EQ(read.end.character, range["end"]["character"].get<uint32_t>());
    }
}

}  // namespace
