/*
 * Converts between the byte offsets this program works in and the line and character positions a
 * client sends, for text held as UTF-8. lineStarts must run first on the same text: offsetAt and
 * positionAt take its result and rely on its first entry being 0. Both then walk one line from its
 * start, a character at a time, adding up units of the client's encoding.
 */
#include "lsp/document.h"

#include <algorithm>

namespace {

// Kept in the order of PositionEncoding's values, since positionEncodingName uses the value as the
// index; a new encoding needs its row at the same place.
const struct {
    const char* name;
    PositionEncoding encoding;
} encodingNames[] = {
    {"utf-8", PositionEncoding::utf8},
    {"utf-16", PositionEncoding::utf16},
    {"utf-32", PositionEncoding::utf32},
};

// The length of the UTF-8 sequence that starts with `lead`: a byte that starts none counts
// alone, as a stray byte is one character to every editor that shows it.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

// How many units of `encoding` the character of `length` bytes takes.
uint32_t unitsOf(size_t length, PositionEncoding encoding) {
    if (encoding == PositionEncoding::utf8) return static_cast<uint32_t>(length);
    // A four-byte character lies above U+FFFF, which UTF-16 writes as a surrogate pair, so it
    // counts two.
    if (encoding == PositionEncoding::utf16) return length == 4 ? 2 : 1;
    return 1;
}

// The end of line `line`'s characters: before its break.
size_t lineEnd(const std::string& text, const std::vector<size_t>& lines, size_t line) {
    size_t end = line + 1 < lines.size() ? lines[line + 1] : text.size();
    if (end > lines[line] && text[end - 1] == '\n') --end;
    if (end > lines[line] && text[end - 1] == '\r') --end;
    return end;
}

}  // namespace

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
    std::vector<size_t> lines{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // Steps over the LF so that CR LF gives one start: "a\r\nb" has lines at 0 and 3.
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
        const size_t length =
            std::min(sequenceLength(static_cast<unsigned char>(text[at])), end - at);
        const uint32_t next = units + unitsOf(length, encoding);
        // A position between the two UTF-16 units of one character stops here, before `at` moves
        // past it.
        if (next > position.character) break;
        units = next;
        at += length;
    }
    return at;
}

TextPosition positionAt(const std::string& text, const std::vector<size_t>& lines, size_t offset,
                        PositionEncoding encoding) {
    offset = std::min(offset, text.size());
    const size_t line =
        static_cast<size_t>(std::upper_bound(lines.begin(), lines.end(), offset) - lines.begin()) -
        1;
    const size_t end = std::min(offset, lineEnd(text, lines, line));
    size_t at = lines[line];
    uint32_t units = 0;
    while (at < end) {
        const size_t length =
            std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
        // The character reaches past the offset, so it is not counted: offset 2 in a leading
        // four-byte character gives character 0.
        if (at + length > end) break;
        units += unitsOf(length, encoding);
        at += length;
    }
    return {static_cast<uint32_t>(line), units};
}
