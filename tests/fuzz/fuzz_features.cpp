// The language features over any text an editor may hold: the first four bytes choose the place
// of the request (line and character, in UTF-16 units), the rest is the document's text. Every
// request answers or refuses its parameters, never fails otherwise, and every range it gives lies
// inside the document.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "lsp/features.h"

namespace {

const LspDocument* checked;

void rangesInside(const nlohmann::json& answer) {
    if (answer.is_object()) {
        for (const auto& [key, value] : answer.items()) {
            if ((key == "start" || key == "end") && value.is_object() && value.contains("line")) {
                if (value["line"].get<size_t>() >= checked->lines.size()) std::abort();
            } else {
                rangesInside(value);
            }
        }
    } else if (answer.is_array()) {
        for (const auto& item : answer) rangesInside(item);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    LspDocument document;
    document.uri = "file:///nowhere/route.tdf";
    document.path = "/nowhere/route.tdf";
    document.text.assign(reinterpret_cast<const char*>(data) + 4, size - 4);
    document.lines = lineStarts(document.text);
    checked = &document;
    const nlohmann::json position = {{"line", data[0] | data[1] << 8},
                                     {"character", data[2] | data[3] << 8}};
    const nlohmann::json range = {{"start", position}, {"end", position}};
    nlohmann::json diagnostics = nlohmann::json::array();
    for (const char* code : {"key-without-zeros", "full-width-in-hour-line", "key-misspelt",
                             "section-not-found", "key-past-count", "quote-unmatched"})
        diagnostics.push_back({{"code", code}, {"range", range}});
    const nlohmann::json params = {{"textDocument", {{"uri", document.uri}}},
                                   {"position", position},
                                   {"newName", "x"},
                                   {"range", range},
                                   {"context", {{"includeDeclaration", true}, {"diagnostics", diagnostics}}}};
    const LspContext context{PositionEncoding::utf16};
    for (size_t f = 0; f < lspFeatureCount; ++f) {
        try {
            rangesInside(lspFeatures[f].handler(document, params, context));
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}
