// The language features the server answers, each with the capability it announces.
#include "lsp/features.h"
#include "lsp/features_handlers.h"

// A row is the request's method, its handler, the capability's key and that key's value as JSON
// text, hence the escaped quotes. The two rename rows share one key, so their values must stay the
// same for the announcement not to depend on which is taken.
const Feature lspFeatures[] = {
    {"textDocument/definition", definitionFeature, "definitionProvider", "true"},
    {"textDocument/references", referencesFeature, "referencesProvider", "true"},
    {"textDocument/documentLink", documentLinkFeature, "documentLinkProvider",
     "{\"resolveProvider\":false}"},
    {"textDocument/documentSymbol", documentSymbolFeature, "documentSymbolProvider", "true"},
    {"textDocument/hover", hoverFeature, "hoverProvider", "true"},
    {"textDocument/completion", completionFeature, "completionProvider",
     "{\"triggerCharacters\":[\"=\",\"[\"]}"},
    {"textDocument/codeAction", codeActionFeature, "codeActionProvider",
     "{\"codeActionKinds\":[\"quickfix\"]}"},
    // prepareRename rides on renameProvider's options.
    {"textDocument/prepareRename", prepareRenameFeature, "renameProvider",
     "{\"prepareProvider\":true}"},
    {"textDocument/rename", renameFeature, "renameProvider", "{\"prepareProvider\":true}"},
    {"textDocument/formatting", formattingFeature, "documentFormattingProvider", "true"},
};

// Counted here because features.h declares the array without a size. That header must stay
// included: without its extern, a const at this scope would be private to this file.
const size_t lspFeatureCount = sizeof lspFeatures / sizeof lspFeatures[0];
