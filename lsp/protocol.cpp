/*
 * Builds JSON-RPC envelopes from brace lists, which nlohmann-json makes objects because each
 * element is a pair starting with a string.
 */
#include "lsp/protocol.h"

using Json = nlohmann::json;

Json responseMessage(const Json& id, Json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json errorMessage(const Json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json notificationMessage(const char* method, Json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

Json requestMessage(const Json& id, const char* method, Json params) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// The reference points into `params` and lasts no longer than it; a uri that is no string throws
// too.
const std::string& documentUri(const Json& params) {
    return params.at("textDocument").at("uri").get_ref<const std::string&>();
}
