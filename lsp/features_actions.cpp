// Code actions: the quick fix of each of the server's own findings in the asked range (or at a
// diagnostic of the server's that the context sends back), found in the document itself whatever
// the context holds (a client may send no diagnostics); those that the text they make shows
// certain are preferred, the suggestions are not.
#include <stdexcept>

#include "check/fix_safety.h"
#include "check/fixes.h"
#include "lsp/diagnostics.h"
#include "lsp/features_handlers.h"
#include "lsp/features_lsp.h"
#include "lsp/positions.h"

using nlohmann::json;

namespace {

bool before(const TextPosition& a, const TextPosition& b) {
    return a.line != b.line ? a.line < b.line : a.character < b.character;
}

// Whether a diagnostic's range meets one of the asked (a place at either end of it included).
bool meets(const json& range, const std::vector<PositionRange>& asked) {
    const PositionRange found = messageRange(range);
    for (const PositionRange& a : asked) {
        if (!before(found.end, a.start) && !before(a.end, found.start)) return true;
    }
    return false;
}

// The places asked for: the request's range, and those of the server's diagnostics the client
// sends back in its context (Neovim sends those of the cursor's line).
std::vector<PositionRange> askedRanges(const json& params) {
    if (!params.is_object() || !params.contains("range"))
        throw std::invalid_argument("the code action request has no range");
    std::vector<PositionRange> asked{messageRange(params["range"])};
    const auto context = params.find("context");
    if (context == params.end() || !context->is_object() || !context->contains("diagnostics"))
        return asked;
    const json& sent = (*context)["diagnostics"];
    if (!sent.is_array()) throw std::invalid_argument("context.diagnostics is not an array");
    for (const json& diagnostic : sent) {
        if (!diagnostic.is_object() || !diagnostic.contains("range") ||
            diagnostic.value("source", "stavora") != "stavora")
            continue;
        try {
            asked.push_back(messageRange(diagnostic["range"]));
        } catch (const std::invalid_argument&) {
            // Another's diagnostic, or one mangled: the range asked still stands.
        }
    }
    return asked;
}

// Whether the request's context.only, when it names kinds, takes quick fixes.
bool quickFixesAsked(const json& params) {
    const auto context = params.find("context");
    if (context == params.end() || !context->is_object() || !context->contains("only")) return true;
    const json& only = (*context)["only"];
    if (!only.is_array()) throw std::invalid_argument("context.only is not an array");
    for (const json& kind : only) {
        if (kind == "quickfix" || kind == "") return true;
    }
    return false;
}

}  // namespace

json codeActionFeature(const LspDocument& document, const json& params, const LspContext& context) {
    const std::vector<PositionRange> asked = askedRanges(params);
    json actions = json::array();
    if (!quickFixesAsked(params)) return actions;
    const auto model = documentModel(document);
    FixBaseline baseline;
    const FileFindings found = fixBaseline(*model, document.path.c_str(),
                                           routeFileBytes(document.text), document.uri, baseline);
    const json diagnostics = findingDiagnostics(found, document, context.encoding);
    std::vector<RouteFix> fixes;
    std::vector<size_t> of;
    for (size_t i = 0; i < found.findings.size(); ++i) {
        const Finding& finding = found.findings[i];
        RouteFix fix;
        if (!meets(diagnostics[i]["range"], asked) ||
            !routeFix(*model, findingKind(finding.code).name,
                      findingOffset(*model, finding.line, finding.column), fix))
            continue;
        fixes.push_back(std::move(fix));
        of.push_back(i);
    }
    // Each judged as `check --fix` judges it, on the bytes the client's edit would make.
    const std::vector<bool> certain =
        certainFixes(baseline, fixes, [&](const std::vector<RouteEdit>& edits) {
            return routeFileBytes(editedText(*model, edits));
        });
    for (size_t i = 0; i < fixes.size(); ++i) {
        json edits = json::array();
        for (const RouteEdit& edit : fixes[i].edits)
            edits.push_back(textEditJson(document, *model, edit.range, edit.text, context));
        actions.push_back({{"title", fixes[i].title},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({diagnostics[of[i]]})},
                           {"isPreferred", certain[i]},
                           {"edit", {{"changes", {{document.uri, edits}}}}}});
    }
    return actions;
}
