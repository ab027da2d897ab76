/*
 * Converts between byte offsets in UTF-8 text and positions of line and character, counted in the
 * chosen encoding's units. offsetAt and positionAt take the table lineStarts builds, which must
 * come from the same text, since its offsets index that text unchecked. Both walk from the line's
 * start.
 */
#include "lsp/document.h"

#include <algorithm>

namespace {

// positionEncodingName indexes this by enum value, so the order must match PositionEncoding.
const struct {
    const char* name;
    PositionEncoding encoding;
} encodingNames[] = {
    {"utf-8", PositionEncoding::utf8},
    {"utf-16", PositionEncoding::utf16},
    {"utf-32", PositionEncoding::utf32},
};

// The end of line `line`'s characters: before its break.
size_t lineEnd(const std::string& text, const std::vector<size_t>& lines, size_t line) {
    size_t end = line + 1 < lines.size() ? lines[line + 1] : text.size();
    if (end > lines[line] && text[end - 1] == '\n') --end;
    if (end > lines[line] && text[end - 1] == '\r') --end;
    return end;
}

}  // namespace

// U+1F600, for example, counts 4, 2 or 1.
uint32_t characterUnits(const Utf8Character& character, PositionEncoding encoding) {
    if (encoding == PositionEncoding::utf8) return character.length;
    if (encoding == PositionEncoding::utf16) return utf16Length(character.code);
    return 1;
}

const char* positionEncodingName(PositionEncoding encoding) {
    return encodingNames[static_cast<size_t>(encoding)].name;
}

bool positionEncodingNamed(const std::string& name, PositionEncoding& encoding) {
    for (const auto& entry : encodingNames) {
        if (name == entry.name) {
            encoding = entry.encoding;
            return true;
        }
    }
    return false;
}

std::vector<size_t> lineStarts(const std::string& text) {
    // The first entry makes the table never empty, which positionAt's subtraction needs.
    std::vector<size_t> lines{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // CR LF is one break, so its LF must not start another line.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(i + 1);
        } else if (text[i] == '\n') {
            lines.push_back(i + 1);
        }
    }
    return lines;
}

size_t offsetAt(const std::string& text, const std::vector<size_t>& lines, TextPosition position,
                PositionEncoding encoding) {
    if (position.line >= lines.size()) return text.size();
    const size_t end = lineEnd(text, lines, position.line);
    size_t at = lines[position.line];
    uint32_t units = 0;
    while (at < end) {
        const Utf8Character ch = decodeUtf8(std::string_view(text.data(), end), at);
        const uint32_t next = units + characterUnits(ch, encoding);
        // A position inside a character gives that character's start; one past the line gives its
        // end.
        if (next > position.character) break;
        units = next;
        at += ch.length;
    }
    return at;
}

TextPosition positionAt(const std::string& text, const std::vector<size_t>& lines, size_t offset,
                        PositionEncoding encoding) {
    offset = std::min(offset, text.size());
    const size_t line =
        static_cast<size_t>(std::upper_bound(lines.begin(), lines.end(), offset) - lines.begin()) -
        1;
    // An offset within the break counts as the line's end.
    const size_t end = std::min(offset, lineEnd(text, lines, line));
    size_t at = lines[line];
    uint32_t units = 0;
    while (at < end) {
        const Utf8Character ch = decodeUtf8(text, at);
        if (at + ch.length > end) break;
        units += characterUnits(ch, encoding);
        at += ch.length;
    }
    return {static_cast<uint32_t>(line), units};
}
