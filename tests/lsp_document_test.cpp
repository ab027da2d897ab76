#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "lsp/document.h"
#include "lsp/positions.h"
#include "lsp/rope.h"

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

// Random edits of a text of every kind of break and of characters of one to four bytes, made
// in a rope of chunks a few bytes long (so that edits cross chunks, join a CR to an LF across
// them, empty them) and in a plain string: the rope holds the string's text and line starts, and
// finds each position where the plain text's offsetAt does.
TEST(LspDocument, TheRopeHoldsTheTextItsEditsMake) {
    const char* const pieces[] = {"\r", "\n", "\r\n", "a", "駅", "𠮷", "é", "=", "[x]\r\n", ""};
    std::mt19937 random(33);
    const auto piece = [&] { return std::string(pieces[random() % 10]); };
    for (size_t chunkBytes : {1, 2, 3, 7, 8192}) {
        for (int round = 0; round < 40; ++round) {
            std::string model;
            for (int i = 0; i < 30; ++i) model += piece();
            TextRope rope(model, chunkBytes);
            for (int edit = 0; edit < 60; ++edit) {
                SCOPED_TRACE(std::to_string(chunkBytes) + " " + std::to_string(round) + " " +
                             std::to_string(edit));
                const std::vector<size_t> lines = lineStarts(model);
                const auto encoding = static_cast<PositionEncoding>(random() % 3);
                const TextPosition start{static_cast<uint32_t>(random() % (lines.size() + 1)),
                                         static_cast<uint32_t>(random() % 6)};
                TextPosition end{start.line + static_cast<uint32_t>(random() % 3),
                                 static_cast<uint32_t>(random() % 6)};
                const size_t from = offsetAt(model, lines, start, encoding);
                size_t to = offsetAt(model, lines, end, encoding);
                ASSERT_EQ(rope.offsetAt(start, encoding), from);
                ASSERT_EQ(rope.offsetAt(end, encoding), to);
                to = std::max(from, to);
                std::string with;
                for (int n = static_cast<int>(random() % 3); n > 0; --n) with += piece();
                model.replace(from, to - from, with);
                rope.replace(from, to, with);
                ASSERT_EQ(rope.text(), model);
                ASSERT_EQ(rope.lines(), lineStarts(model));
                ASSERT_EQ(rope.size(), model.size());
            }
        }
    }
    // Whole lines a chunk: a long text edited in one line keeps its other chunks.
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "05=05 25 45\r\n";
    TextRope rope(lines, 256);
    const size_t chunks = rope.chunkCount();
    EXPECT_GT(chunks, 40u);
    rope.replace(6506, 6508, "30");
    EXPECT_EQ(rope.chunkCount(), chunks);
    EXPECT_TRUE(rope.holdsIgnoringCase("05 30 4"));
    EXPECT_TRUE(TextRope("a=Map.BMP").holdsIgnoringCase("map.bmp"));
    EXPECT_FALSE(TextRope("a=Map.BMP").holdsIgnoringCase("maps.bmp"));
}

}  // namespace
