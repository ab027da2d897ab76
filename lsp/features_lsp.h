// What every language feature shares: the route model of a document (built once for each text),
// positions and ranges in the client's units, and the files a document's values name.
#pragma once

#include <memory>
#include <string>

#include "check/route_model.h"
#include "lsp/features.h"

// The model of the document's text; the last few texts' models are kept, so that the requests
// an editor sends after one edit share one.
std::shared_ptr<const RouteModel> documentModel(const LspDocument& document);

// The UTF-8 offset of an LSP position object ({"line", "character"}) in the document; throws
// std::invalid_argument when it is no position.
size_t positionOffset(const LspDocument& document, const nlohmann::json& position,
                      const LspContext& context);
// The index offset of params.position.
size_t requestOffset(const LspDocument& document, const RouteModel& model,
                     const nlohmann::json& params, const LspContext& context);

nlohmann::json positionJson(const LspDocument& document, size_t utf8, const LspContext& context);
// An LSP range of index offsets.
nlohmann::json rangeJson(const LspDocument& document, const RouteModel& model, TextRange range,
                         const LspContext& context);
// A TextEdit that puts `cp932` (converted to UTF-8) in place of `range` of the index's text.
nlohmann::json textEditJson(const LspDocument& document, const RouteModel& model, TextRange range,
                            const std::string& cp932, const LspContext& context);

// The file: uri of a local path as the program names files (code page 932 on Windows).
std::string pathFileUri(const std::string& path);
// The folder of the local file the document is, ending in its separator ("" for the current
// folder, or when the document is no local file).
std::string documentFolder(const LspDocument& document);
// The local path of the picture file that `written` (a value, code page 932) names, relative to
// the document's folder as the import takes it; empty when the document is no local file or no
// file is there.
std::string picturePath(const LspDocument& document, const std::string& written);

// The name of a station, timetable or guide as a client shows it: the UTF-8 of its name, or
// of the key that names it when the name is empty.
std::string itemLabel(const RouteModel& model, const RouteItem& item);
