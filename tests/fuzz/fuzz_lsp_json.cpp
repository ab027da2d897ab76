// The server's reader of a message's JSON against the library's own, on any bytes: the same
// verdict and, where it is JSON, the same value, with every string value taken out in bulk and
// with only the longer ones; its outline (depth and id) that of the value; and a message nested
// deeper than the bound refused with nothing built, the library not asked either.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "lsp/message_json.h"

namespace {

using Json = nlohmann::json;

// How deep `value` nests, walked without recursion.
size_t depthOf(const Json& value) {
    size_t deepest = 0;
    std::vector<std::pair<const Json*, size_t>> left{{&value, 0}};
    while (!left.empty()) {
        const auto [at, depth] = left.back();
        left.pop_back();
        if (!at->is_structured()) continue;
        if (depth + 1 > deepest) deepest = depth + 1;
        for (const Json& item : *at) left.push_back({&item, depth + 1});
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    MessageOutline outline;
    const Json first = parseMessageJson(body, &outline);
    if (outline.depth > messageDepthCap) {
        if (!first.is_discarded()) std::abort();
        return 0;
    }
    const Json expected = Json::parse(body, nullptr, false);
    for (size_t longFrom : {size_t{2}, size_t{12}}) {
        const Json read = parseMessageJson(body, nullptr, longFrom);
        if (read.is_discarded() != expected.is_discarded()) std::abort();
        if (!expected.is_discarded() && read != expected) std::abort();
    }
    if (expected.is_discarded()) return 0;
    if (outline.depth != depthOf(expected)) std::abort();
    const bool hasId =
        expected.is_object() && expected.contains("id") && expected["id"].is_primitive();
    if (outline.id != (hasId ? expected["id"] : Json())) std::abort();
    return 0;
}
