// The files beside the documents that their checks read: pictures, and route files. A client
// that lets the server register for workspace/didChangeWatchedFiles is asked to watch both;
// when one is made, changed or removed, the open documents that name it are checked again, so
// that a picture's "not found" goes when it is made and comes when it is removed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// Whether the client's capabilities (initialize's params.capabilities) let the server register
// for watched files itself.
bool clientRegistersWatchedFiles(const nlohmann::json& capabilities);
// The params of the client/registerCapability request that asks for them: pictures and route
// files, their extensions in any case (route files name pictures as they are written, and
// Windows finds them so).
nlohmann::json watchedFilesRegistration();
// The name of the file a change's uri names (its last part, UTF-8); empty when it names none.
std::string changedFileName(const std::string& uri);
