// The handlers of lsp/feature_table.cpp, one per request (FeatureHandler's contract).
#pragma once

#include "lsp/features.h"

// Declares the functions that answer an editor's requests about a route file, all with one
// signature, which takes the document, the request's params and the context as constants and
// returns the result as JSON.
nlohmann::json definitionFeature(const LspDocument& document, const nlohmann::json& params,
                                 const LspContext& context);
nlohmann::json referencesFeature(const LspDocument& document, const nlohmann::json& params,
                                 const LspContext& context);
nlohmann::json documentLinkFeature(const LspDocument& document, const nlohmann::json& params,
                                   const LspContext& context);
nlohmann::json documentSymbolFeature(const LspDocument& document, const nlohmann::json& params,
                                     const LspContext& context);
nlohmann::json prepareRenameFeature(const LspDocument& document, const nlohmann::json& params,
                                    const LspContext& context);
nlohmann::json renameFeature(const LspDocument& document, const nlohmann::json& params,
                             const LspContext& context);
// The answer is null when the position is on no section header and on no key that has both a value
// and a known form.
nlohmann::json hoverFeature(const LspDocument& document, const nlohmann::json& params,
                            const LspContext& context);
nlohmann::json completionFeature(const LspDocument& document, const nlohmann::json& params,
                                 const LspContext& context);
nlohmann::json codeActionFeature(const LspDocument& document, const nlohmann::json& params,
                                 const LspContext& context);
// The params are not used, so a client's formatting options change nothing. The answer has one
// edit for each line that changes, and is an empty array when none does.
nlohmann::json formattingFeature(const LspDocument& document, const nlohmann::json& params,
                                 const LspContext& context);
