#pragma once
// lsp/features.h
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "lsp/document.h"
struct LspContext {
    PositionEncoding encoding;  // negotiated
};
// A request that fits its method but asks for what the route file could not hold (a rename to a
// name it could not read back): what() is the reason, in the user's language, which the error
// answer carries for the client to show.
struct FeatureRefusal : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};
// One request's answer: the `result` for `params` as the client sent them (null when there is
// none). Throws std::invalid_argument for params that do not fit the request, FeatureRefusal for
// what it refuses (the server answers InvalidParams, with the refusal's reason).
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
