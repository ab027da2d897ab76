// A document's text as the server keeps it between edits: whole lines in chunks of a few KiB,
// each chunk immutable and shared. An edit makes new chunks of the few lines it touches (their
// line starts counted again) and keeps the others; a copy, which the checking thread takes of
// the text it checks, copies only the chunks' pointers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document.h"

class TextRope {
public:
    // About `chunkBytes` a chunk (a chunk is never cut inside a line, so a long line is one).
    explicit TextRope(std::string_view text = {}, size_t chunkBytes = 8192);

    size_t size() const;
    // The byte offset of `position`, as offsetAt (lsp/document.h) gives it in the whole text.
    size_t offsetAt(TextPosition position, PositionEncoding encoding) const;
    // Bytes [from, to) replaced by `with` (from <= to <= size()).
    void replace(size_t from, size_t to, std::string_view with);

    // The whole text, and its line starts as lineStarts gives them.
    std::string text() const;
    std::vector<size_t> lines() const;
    // Whether some line holds `name`, ASCII letters of either case alike.
    bool holdsIgnoringCase(std::string_view name) const;
    size_t chunkCount() const { return chunks_.size(); }

private:
    struct Chunk {
        std::string text;
        std::vector<size_t> lines;  // lineStarts(text)
    };
    // Every chunk but the last ends with a line break, none with the CR of a CR LF; only an
    // empty text has an empty chunk, its only one.
    std::vector<std::shared_ptr<const Chunk>> chunks_;
    size_t chunkBytes_;

    // `text` as chunks of whole lines.
    void cut(std::string_view text, std::vector<std::shared_ptr<const Chunk>>& out) const;
};
