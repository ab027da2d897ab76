/*
 * Reads from the client's capabilities whether it accepts a registration for watched files, builds
 * that registration, and reduces a changed file's URI to its bare name.
 */
#include "lsp/watching.h"

#include "lsp/uri.h"

using Json = nlohmann::json;

bool clientRegistersWatchedFiles(const Json& capabilities) {
    if (!capabilities.is_object()) return false;
    const auto workspace = capabilities.find("workspace");
    if (workspace == capabilities.end() || !workspace->is_object()) return false;
    const auto watched = workspace->find("didChangeWatchedFiles");
    if (watched == workspace->end() || !watched->is_object()) return false;
    const auto dynamic = watched->find("dynamicRegistration");
    // The type is tested first because get<bool> throws on any other.
    return dynamic != watched->end() && dynamic->is_boolean() && dynamic->get<bool>();
}

Json watchedFilesRegistration() {
    const Json watchers = {{{"globPattern", "**/*.[bB][mM][pP]"}},
                           {{"globPattern", "**/*.[tT][dD][fF]"}}};
    return {{"registrations",
             {{{"id", "stavora-watched-files"},
               {"method", "workspace/didChangeWatchedFiles"},
               {"registerOptions", {{"watchers", watchers}}}}}}};
}

std::string changedFileName(const std::string& uri) {
    std::string path;
    if (!uriPath(uri, path, PathStyle::posix) && !uriPath(uri, path, PathStyle::windows))
        return std::string();
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
