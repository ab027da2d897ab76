#pragma once
// lsp/features.h
#include <nlohmann/json.hpp>
#include "lsp/document.h"
struct LspContext {
    PositionEncoding encoding;  // negotiated
};
// One request's answer: the `result` for `params` as the client sent them (null when there is
// none). Throws std::invalid_argument for params that do not fit the request (the server answers
// InvalidParams).
using FeatureHandler = nlohmann::json (*)(const LspDocument& document, const nlohmann::json& params,
                                          const LspContext& context);
struct Feature {
    const char* method;            // "textDocument/definition", ...
    FeatureHandler handler;
    const char* capability;        // the ServerCapabilities key it turns on ("definitionProvider")
    const char* capabilityValue;   // its value as JSON text ("true", "{\"triggerCharacters\":[\"=\"]}")
};
extern const Feature lspFeatures[];
extern const size_t lspFeatureCount;
