// Code actions: the quick fix of each diagnostic the client sends back that has a certain one.
#include <stdexcept>

#include "check/fixes.h"
#include "lsp/features_handlers.h"
#include "lsp/features_lsp.h"

using nlohmann::json;

json codeActionFeature(const LspDocument& document, const json& params, const LspContext& context) {
    const auto model = documentModel(document);
    const json* diagnostics = nullptr;
    if (params.is_object() && params.contains("context") && params["context"].is_object() &&
        params["context"].contains("diagnostics"))
        diagnostics = &params["context"]["diagnostics"];
    if (!diagnostics || !diagnostics->is_array())
        throw std::invalid_argument("the code action request has no context.diagnostics");
    json actions = json::array();
    for (const json& diagnostic : *diagnostics) {
        if (!diagnostic.is_object() || !diagnostic.contains("code") ||
            !diagnostic["code"].is_string() || !diagnostic.contains("range") ||
            !diagnostic["range"].is_object())
            continue;
        if (diagnostic.contains("source") && diagnostic["source"] != "stavora") continue;
        const size_t at =
            cp932Offset(*model, positionOffset(document, diagnostic["range"]["start"], context));
        RouteFix fix;
        if (!routeFix(*model, diagnostic["code"].get<std::string>(), at, fix)) continue;
        json edits = json::array();
        for (const RouteEdit& edit : fix.edits)
            edits.push_back(textEditJson(document, *model, edit.range, edit.text, context));
        actions.push_back({{"title", fix.title},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({diagnostic})},
                           {"isPreferred", true},
                           {"edit", {{"changes", {{document.uri, edits}}}}}});
    }
    return actions;
}
