#include "lsp/framing.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cp932/characters.h"

namespace {

// What is kept of each header line once the header is over its bound: room for a
// Content-Length.
constexpr size_t lineCap = 64;

// "Content-Length: 123" with any case of its name: true and the length when it is one.
bool contentLength(const std::string& line, bool& isLength, uint64_t& length) {
    static const char name[] = "content-length";
    const size_t colon = line.find(':');
    if (colon == std::string::npos ||
        !sameNameIgnoringCase(line.data(), colon, name, sizeof name - 1)) {
        isLength = false;
        return true;
    }
    isLength = true;
    size_t i = colon + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t end = line.size();
    while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    if (i == end) return false;
    length = 0;
    for (; i < end; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        // Past any bound already: kept there rather than wrapped.
        length = length > (UINT64_MAX - 9) / 10 ? UINT64_MAX : length * 10 + (line[i] - '0');
    }
    return true;
}

}  // namespace

MessageReader::MessageReader(ByteSource source, size_t headerCap, uint64_t bodyCap)
    : source_(source), headerCap_(headerCap), bodyCap_(bodyCap) {}

bool MessageReader::fill() {
    start_ = 0;
    end_ = source_.read(source_.context, buffer_, sizeof buffer_);
    return end_ > 0;
}

bool MessageReader::headerLine(std::string& line, size_t& left, bool& over) {
    line.clear();
    for (;;) {
        if (start_ == end_ && !fill()) return false;
        const char* from = buffer_ + start_;
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
        const size_t taken = lf ? static_cast<size_t>(lf - from) + 1 : end_ - start_;
        const size_t kept = std::min(taken, left);
        if (kept < taken) over = true;
        line.append(from, kept);
        left -= kept;
        start_ += taken;
        if (lf) break;
    }
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool MessageReader::skip(uint64_t count) {
    while (count > 0) {
        if (start_ == end_ && !fill()) return false;
        const size_t step = static_cast<size_t>(std::min<uint64_t>(count, end_ - start_));
        start_ += step;
        count -= step;
    }
    return true;
}

bool MessageReader::resynchronise() {
    static const char name[] = "content-length";
    constexpr size_t nameLength = sizeof name - 1;
    // The bytes just before start_ that match the name's start, kept in the buffer across a
    // fill; the name's 'c' is found nowhere else in it, so a mismatch starts over.
    size_t matched = 0;
    for (;;) {
        if (start_ == end_) {
            std::memmove(buffer_, buffer_ + end_ - matched, matched);
            const size_t got =
                source_.read(source_.context, buffer_ + matched, sizeof buffer_ - matched);
            start_ = end_ = matched;
            if (got == 0) return false;
            end_ += got;
        }
        const unsigned char c = asciiLower(static_cast<unsigned char>(buffer_[start_++]));
        if (c == static_cast<unsigned char>(name[matched])) {
            if (++matched < nameLength) continue;
            start_ -= nameLength;
            return true;
        }
        matched = c == static_cast<unsigned char>(name[0]) ? 1 : 0;
    }
}

FrameRead MessageReader::next(std::string& body, uint64_t& declared) {
    body.clear();
    declared = 0;
    if (lost_) {
        lost_ = false;
        if (!resynchronise()) return FrameRead::end;
    }
    bool haveLength = false, goodLength = true, over = false;
    size_t left = headerCap_;
    std::string line;
    // The header's lines up to the blank one; blank lines before a header are none. Past the
    // header's bound each line is still read, its first bytes alone kept, so that a
    // Content-Length after a long line still says where the body ends.
    for (bool started = false;;) {
        size_t lineLeft = over ? lineCap : left;
        bool lineOver = false;
        if (!headerLine(line, lineLeft, lineOver)) return FrameRead::end;
        if (!over) left = lineLeft;
        over = over || lineOver;
        if (line.empty() && !lineOver) {
            if (started) break;
            continue;
        }
        started = true;
        if (lineOver) continue;
        bool isLength = false;
        uint64_t length = 0;
        if (!contentLength(line, isLength, length)) goodLength = false;
        if (isLength && goodLength) {
            haveLength = true;
            declared = length;
        }
    }
    const bool readable = haveLength && goodLength;
    if (!readable || declared > bodyCap_) {
        // Without a length the body cannot be found, and one over the bound is not waited for
        // (it may be no length at all): the next message starts at the next Content-Length.
        lost_ = true;
        return over || readable ? FrameRead::tooLarge : FrameRead::badHeader;
    }
    if (over) return skip(declared) ? FrameRead::tooLarge : FrameRead::end;
    try {
        body.resize(static_cast<size_t>(declared));
    } catch (const std::bad_alloc&) {
        std::string().swap(body);
        return skip(declared) ? FrameRead::tooLarge : FrameRead::end;
    }
    for (size_t at = 0; at < body.size();) {
        if (start_ == end_ && !fill()) return FrameRead::end;
        const size_t step = std::min(body.size() - at, end_ - start_);
        std::memcpy(&body[at], buffer_ + start_, step);
        start_ += step;
        at += step;
    }
    return FrameRead::message;
}
