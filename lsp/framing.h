// The protocol's framing: each message a header of "Name: value" lines ending in CR LF, a blank
// line, then Content-Length bytes of JSON. A header over its bound is skipped as it streams past,
// never held; a body over its bound is not read at all. Where a header gives no length that
// can be read, the next header is looked for at the next "Content-Length" in the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where the messages come from: up to `size` bytes into `buffer`, as many as are there (at least
// one, waiting for them); 0 at the end of the stream.
struct ByteSource {
    size_t (*read)(void* context, char* buffer, size_t size);
    void* context;
};

// The longest header read (all its lines), and the largest body: a route file of routeFileCap
// bytes of code page 932 is at most 1.5 times as long in UTF-8, and its escapes in JSON take
// some more.
constexpr size_t lspHeaderCap = 8192;
constexpr uint64_t lspBodyCap = uint64_t{128} << 20;

enum class FrameRead : uint8_t {
    message,    // a body read whole
    tooLarge,   // a header over its bound, skipped with its body; or a body over its bound,
                // not read, what follows passed over up to the next Content-Length
                // (`declared` says the body's size)
    badHeader,  // a header without a Content-Length of digits, skipped with what follows it up
                // to the next Content-Length
    end,        // the stream ended (a message cut short by the end is dropped)
};

class MessageReader {
public:
    explicit MessageReader(ByteSource source, size_t headerCap = lspHeaderCap,
                           uint64_t bodyCap = lspBodyCap);

    // The next message's body into `body`. Throws nothing: a body that cannot be allocated is
    // taken as over its bound.
    FrameRead next(std::string& body, uint64_t& declared);

private:
    bool fill();
    // One header line, without its CR LF, into `line`; false at the end. A line longer than what
    // is left of the header's bound is cut, `over` set.
    bool headerLine(std::string& line, size_t& left, bool& over);
    bool skip(uint64_t count);
    // Up to the next "Content-Length" (any case), left unread; false at the end of the stream.
    bool resynchronise();

    ByteSource source_;
    size_t headerCap_;
    uint64_t bodyCap_;
    char buffer_[65536];
    size_t start_ = 0, end_ = 0;
    bool lost_ = false;  // the last header said no length: where its body ends is not known
};
