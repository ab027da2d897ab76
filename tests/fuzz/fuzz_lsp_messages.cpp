// The language server's message reader over any stream, its bounds made small so that skipping
// is reached: every message read is as long as its header says and within the bound, nothing
// is read past the stream's end, and the messages are the same however the stream arrives (a
// byte at a time, in chunks of the input's choosing, or all at once).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lsp/framing.h"

namespace {

struct Stream {
    const uint8_t* data;
    size_t size, at, chunk;  // chunk 0: as many as asked for
};

size_t readSome(void* context, char* buffer, size_t size) {
    Stream& s = *static_cast<Stream*>(context);
    if (s.at > s.size) std::abort();  // read again after the end was reported
    size_t n = s.size - s.at;
    if (n > size) n = size;
    if (s.chunk != 0 && n > s.chunk) n = s.chunk;
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(s.data[s.at + i]);
    s.at += n;
    if (n == 0) s.at = s.size + 1;
    return n;
}

struct Result {
    FrameRead read;
    uint64_t declared;
    std::string body;
    bool operator!=(const Result& o) const {
        return read != o.read || declared != o.declared || body != o.body;
    }
};

std::vector<Result> readAll(const uint8_t* data, size_t size, size_t chunk) {
    constexpr size_t headerCap = 64;
    constexpr uint64_t bodyCap = 256;
    Stream stream{data, size, 0, chunk};
    MessageReader reader({readSome, &stream}, headerCap, bodyCap);
    std::vector<Result> results;
    for (;;) {
        Result r{};
        r.read = reader.next(r.body, r.declared);
        if (r.read == FrameRead::end) break;
        if (r.read == FrameRead::message && (r.body.size() != r.declared || r.declared > bodyCap)) {
            std::abort();
        }
        if (r.read != FrameRead::message && !r.body.empty()) std::abort();
        // Each message takes at least the blank line after its header.
        if (results.size() > size / 2 + 1) std::abort();
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t chunk = size > 0 ? data[0] % 17 + 1 : 1;
    const std::vector<Result> whole = readAll(data, size, 0);
    for (size_t c : {size_t{1}, chunk}) {
        const std::vector<Result> pieces = readAll(data, size, c);
        if (pieces.size() != whole.size()) std::abort();
        for (size_t i = 0; i < whole.size(); ++i) {
            if (pieces[i] != whole[i]) std::abort();
        }
    }
    return 0;
}
