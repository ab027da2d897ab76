// The protocol's shapes as every layer of the server writes them: JSON-RPC's and the protocol's
// error codes, the three kinds of message the server sends, and the fields params share.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

enum : int {
    parseError = -32700,
    invalidRequest = -32600,
    methodNotFound = -32601,
    invalidParams = -32602,
    internalError = -32603,
    serverNotInitialized = -32002,
    requestCancelled = -32800,
};

nlohmann::json responseMessage(const nlohmann::json& id, nlohmann::json result);
nlohmann::json errorMessage(const nlohmann::json& id, int code, const std::string& message);
nlohmann::json notificationMessage(const char* method, nlohmann::json params);
// A request of the server's to the client.
nlohmann::json requestMessage(const nlohmann::json& id, const char* method, nlohmann::json params);

// params.textDocument.uri; throws nlohmann::json::exception when there is none.
const std::string& documentUri(const nlohmann::json& params);
