#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/framing.h"

namespace {

// A stream given a few bytes at a time (0: all that is asked for).
struct Chunks {
    std::string bytes;
    size_t chunk, at = 0;

    static size_t read(void* context, char* buffer, size_t size) {
        Chunks& c = *static_cast<Chunks*>(context);
        size_t n = std::min(size, c.bytes.size() - c.at);
        if (c.chunk != 0) n = std::min(n, c.chunk);
        c.bytes.copy(buffer, n, c.at);
        c.at += n;
        return n;
    }
};

std::string frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// After a header whose length cannot be read, or is over the bound, the reader says so at once
// and finds the next message at the next Content-Length, whatever lies between (a body, part of
// the name itself) and however the bytes arrive; a length past the bound is not waited for.
TEST(LspFraming, AfterABadHeaderTheNextMessageIsFound) {
    const struct {
        const char* bad;
        FrameRead read;
    } cases[] = {
        {"Content-Length: -5\r\n\r\n{\"id\":1}", FrameRead::badHeader},
        {"Content-Length: abc\r\n\r\n{\"id\":1}", FrameRead::badHeader},
        {"Content-Length: +2\r\n\r\n{}", FrameRead::badHeader},
        {"Content-Length:\r\n\r\n{}", FrameRead::badHeader},
        {"Content-Type: x\r\n\r\n{\"id\":1}", FrameRead::badHeader},
        {"Content-Length: 3\r\nContent-Length: 3x\r\n\r\nabc", FrameRead::badHeader},
        {"Content-Length: 9223372036854775808\r\n\r\n{\"id\":1}", FrameRead::tooLarge},
        {"CONTENT-LENGTH: 99999999999999999999999\r\n\r\nContent-Len Content-Lengt",
         FrameRead::tooLarge},
        {"Content-Length: 1001\r\n\r\n", FrameRead::tooLarge},
    };
    for (const auto& c : cases) {
        for (size_t chunk : {size_t{0}, size_t{1}, size_t{7}}) {
            SCOPED_TRACE(std::string(c.bad) + " chunk " + std::to_string(chunk));
            Chunks stream{std::string(c.bad) + frame("{\"next\":1}") + "\r\n", chunk};
            MessageReader reader({Chunks::read, &stream}, 64, 1000);
            std::string body;
            uint64_t declared = 0;
            EXPECT_EQ(reader.next(body, declared), c.read);
            EXPECT_TRUE(body.empty());
            EXPECT_EQ(reader.next(body, declared), FrameRead::message);
            EXPECT_EQ(body, "{\"next\":1}");
            EXPECT_EQ(reader.next(body, declared), FrameRead::end);
        }
    }
}

}  // namespace
