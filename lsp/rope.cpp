#include "lsp/rope.h"

#include <algorithm>

namespace {

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

TextRope::TextRope(std::string_view text, size_t chunkBytes)
    : chunkBytes_(std::max<size_t>(chunkBytes, 1)) {
    cut(text, chunks_);
    if (chunks_.empty()) chunks_.push_back(std::make_shared<const Chunk>(Chunk{{}, {0}}));
}

void TextRope::cut(std::string_view text, std::vector<std::shared_ptr<const Chunk>>& out) const {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.size();
        if (at + chunkBytes_ < text.size()) {
            // After the first break that ends at least chunkBytes_ into the chunk, both bytes
            // of a CR LF.
            const size_t k = text.find_first_of("\r\n", at + chunkBytes_ - 1);
            if (k != std::string_view::npos) {
                end = k + 1 + (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n');
            }
        }
        std::string piece(text.substr(at, end - at));
        std::vector<size_t> lines = lineStarts(piece);
        out.push_back(std::make_shared<const Chunk>(Chunk{std::move(piece), std::move(lines)}));
        at = end;
    }
}

size_t TextRope::size() const {
    size_t total = 0;
    for (const auto& chunk : chunks_) total += chunk->text.size();
    return total;
}

size_t TextRope::offsetAt(TextPosition position, PositionEncoding encoding) const {
    size_t line = position.line, base = 0;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        const Chunk& chunk = *chunks_[i];
        // The lines that end in this chunk; the last chunk holds the last line as well.
        const size_t ended = chunk.lines.size() - 1;
        if (line < ended || i + 1 == chunks_.size()) {
            return base + ::offsetAt(chunk.text, chunk.lines,
                                     {static_cast<uint32_t>(line), position.character}, encoding);
        }
        line -= ended;
        base += chunk.text.size();
    }
    return base;
}

void TextRope::replace(size_t from, size_t to, std::string_view with) {
    // The chunks from the one before `from`'s, when `from` starts a chunk (a CR LF may form
    // across the edit's start), to the one `to` is in.
    size_t first = 0, base = 0;
    while (first + 1 < chunks_.size() && base + chunks_[first]->text.size() <= from) {
        base += chunks_[first++]->text.size();
    }
    if (first > 0 && base == from) base -= chunks_[--first]->text.size();
    size_t last = first, end = base + chunks_[first]->text.size();
    while (last + 1 < chunks_.size() && end <= to) end += chunks_[++last]->text.size();

    std::string region;
    region.reserve(end - base - (to - from) + with.size());
    for (size_t i = first; i <= last; ++i) region += chunks_[i]->text;
    region.replace(from - base, to - from, with);
    // The region ends as its last chunk did (`to` is before that chunk's end unless it is the
    // text's last), so with a whole line; a region much smaller than a chunk takes in the
    // chunks after it, so that edits leave no crumbs.
    while (last + 1 < chunks_.size() && region.size() < chunkBytes_ / 2) {
        region += chunks_[++last]->text;
    }
    std::vector<std::shared_ptr<const Chunk>> made;
    cut(region, made);
    const auto at = chunks_.begin() + static_cast<std::ptrdiff_t>(first);
    chunks_.erase(at, chunks_.begin() + static_cast<std::ptrdiff_t>(last + 1));
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(first), made.begin(), made.end());
    if (chunks_.empty()) chunks_.push_back(std::make_shared<const Chunk>(Chunk{{}, {0}}));
}

std::string TextRope::text() const {
    std::string whole;
    whole.reserve(size());
    for (const auto& chunk : chunks_) whole += chunk->text;
    return whole;
}

std::vector<size_t> TextRope::lines() const {
    std::vector<size_t> starts;
    size_t base = 0;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        const Chunk& chunk = *chunks_[i];
        // A chunk's last start, after its last break, is the next chunk's first.
        const size_t count = chunk.lines.size() - (i + 1 < chunks_.size() ? 1 : 0);
        for (size_t k = 0; k < count; ++k) starts.push_back(base + chunk.lines[k]);
        base += chunk.text.size();
    }
    return starts;
}

bool TextRope::holdsIgnoringCase(std::string_view name) const {
    const auto same = [](char a, char b) { return folded(a) == folded(b); };
    for (const auto& chunk : chunks_) {
        const std::string& text = chunk->text;
        if (std::search(text.begin(), text.end(), name.begin(), name.end(), same) != text.end())
            return true;
    }
    return false;
}
