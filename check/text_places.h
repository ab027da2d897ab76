// Lines and columns of a route file's decoded text, as editors count them: each LF ends a line
// (a CR before it is no character of the line), or in a file without LF each CR; a column counts
// characters (a double-byte character is one), from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LinePlace {
    uint32_t line, column;
};

struct TextLine {
    uint32_t number;
    size_t start, end;  // the line's bytes, without its line break
};

struct TextPlaces {
    std::vector<TextLine> lines;
    // The line and column of the character at byte `offset` of `text` (the text the lines were
    // taken from); an offset at the end of a line is the column after its last character.
    LinePlace at(const char* text, size_t offset) const;
};

// The lines of `text`, each ended by `lineBreak` (LF, or CR in a file without LF).
TextPlaces textPlaces(const char* text, size_t size, char lineBreak);
