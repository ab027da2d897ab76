// A route file as an editor holds it while the author types: its UTF-8 text, the lines of that
// text, and positions in it counted as the editor counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/utf8.h"

// The units a client counts a position's character in (LSP's position encodings).
enum class PositionEncoding : uint8_t { utf8, utf16, utf32 };

// "utf-8", "utf-16", "utf-32", as the protocol names them.
const char* positionEncodingName(PositionEncoding encoding);
// The encoding named `name`; false for any other name.
bool positionEncodingNamed(const std::string& name, PositionEncoding& encoding);

// How many units of `encoding` a character of the text takes: its bytes as the text holds them,
// its UTF-16 units, or 1. Characters are read as text/utf8.h reads them, so a stray byte is one
// character (U+FFFD), as every editor that shows it counts it.
uint32_t characterUnits(const Utf8Character& character, PositionEncoding encoding);

// A place in a document as the protocol gives it: both from 0.
struct TextPosition {
    uint32_t line, character;
};

// A text whole, as a check and the features read it; the server keeps its documents between
// edits in a rope (lsp/rope.h) and makes one of these for each text it checks or answers on.
struct LspDocument {
    std::string uri;
    std::string path;  // the local file the uri names; empty when it names none
    int64_t version = 0;
    std::string text;           // UTF-8, as the editor sent it
    std::vector<size_t> lines;  // lineStarts(text)
};

// Where each line of `text` starts, the first at 0: LF, CR LF and CR each end a line, as the
// protocol counts lines. A text ending in a line break has an empty last line after it.
std::vector<size_t> lineStarts(const std::string& text);

// The byte offset in `text` of `position` counted in `encoding`. A character past the end of
// its line is the line's end (before its break); a line past the last is the end of the text;
// a position inside a character is that character's start.
size_t offsetAt(const std::string& text, const std::vector<size_t>& lines, TextPosition position,
                PositionEncoding encoding);

// The position of byte `offset` of `text` (clamped to its size), counted in `encoding`. An
// offset inside a character or a line break is taken as its start.
TextPosition positionAt(const std::string& text, const std::vector<size_t>& lines, size_t offset,
                        PositionEncoding encoding);
