// The server's reader of a message's JSON against the library's own, on any bytes: the same
// verdict and, where it is JSON, the same value, with every string value taken out in bulk and
// with only the longer ones.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lsp/message_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const nlohmann::json expected = nlohmann::json::parse(body, nullptr, false);
    for (size_t longFrom : {size_t{2}, size_t{12}}) {
        const nlohmann::json read = parseMessageJson(body, longFrom);
        if (read.is_discarded() != expected.is_discarded()) std::abort();
        if (!expected.is_discarded() && read != expected) std::abort();
    }
    return 0;
}
