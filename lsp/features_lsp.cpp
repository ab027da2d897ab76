/*
 * Carries positions between the client and the route model, and turns a document's values into
 * file paths and labels. The document's text is UTF-8 while the model is indexed in code page 932,
 * so an incoming position goes from line and character to a UTF-8 offset to an index offset, and
 * an outgoing range goes the opposite way. A caller gets the model from documentModel first and
 * passes it with the same document, as offsets mean nothing in another text. The models sit in one
 * process-wide cache behind a mutex.
 */
#include "lsp/features_lsp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "cp932/characters.h"
#include "lsp/positions.h"
#include "lsp/uri.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

struct CachedModel {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const RouteModel> model;
};

// A few texts' models: the documents an editor shows side by side.
constexpr size_t cachedModels = 2;

}  // namespace

// The whole text is the cache key, so an edited document misses and an undone edit can hit again.
// The mutex is not held during the build: a long build keeps no other thread from its hit, and two
// threads that miss on one text each build their own model.
std::shared_ptr<const RouteModel> documentModel(const LspDocument& document) {
    static std::mutex mutex;
    static std::vector<CachedModel> cache;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < cache.size(); ++i) {
            if (*cache[i].text != document.text) continue;
            std::shared_ptr<const RouteModel> model = cache[i].model;
            // Moves the hit to the front and shifts the ones before it back: with [A, B] and a hit
            // on B, i is 1 and the result is [B, A]. The model is taken out first, as index i
            // holds another entry afterwards.
            std::rotate(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(i),
                        cache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return model;
        }
    }
    auto model = std::make_shared<RouteModel>();
    buildRouteModel(std::make_shared<const std::string>(document.text), *model);
    std::lock_guard<std::mutex> lock(mutex);
    cache.insert(cache.begin(), {model->utf8, model});
    // The last entry is the one unused for longest. A request still working with its model keeps
    // it alive through its own shared_ptr.
    if (cache.size() > cachedModels) cache.pop_back();
    return model;
}

namespace {

// The result refers either to the document or to `own`, so the caller must keep `own` alive as
// long as it uses the lines.
const std::vector<size_t>& linesOf(const LspDocument& document, std::vector<size_t>& own) {
    if (!document.lines.empty()) return document.lines;
    own = lineStarts(document.text);
    return own;
}

}  // namespace

size_t positionOffset(const LspDocument& document, const nlohmann::json& position,
                      const LspContext& context) {
    const TextPosition at = messagePosition(position);
    std::vector<size_t> own;
    return offsetAt(document.text, linesOf(document, own), at, context.encoding);
}

size_t requestOffset(const LspDocument& document, const RouteModel& model,
                     const nlohmann::json& params, const LspContext& context) {
    // Checked before the lookup because operator[] on a const json object must not be given a
    // missing key.
    if (!params.is_object() || !params.contains("position"))
        throw std::invalid_argument("the request has no position");
    return cp932Offset(model, positionOffset(document, params["position"], context));
}

nlohmann::json positionJson(const LspDocument& document, size_t utf8, const LspContext& context) {
    std::vector<size_t> own;
    const TextPosition at =
        positionAt(document.text, linesOf(document, own), utf8, context.encoding);
    return {{"line", at.line}, {"character", at.character}};
}

nlohmann::json rangeJson(const LspDocument& document, const RouteModel& model, TextRange range,
                         const LspContext& context) {
    return {{"start", positionJson(document, utf8Offset(model, range.start), context)},
            {"end", positionJson(document, utf8Offset(model, range.end), context)}};
}

nlohmann::json textEditJson(const LspDocument& document, const RouteModel& model, TextRange range,
                            const std::string& cp932, const LspContext& context) {
    return {{"range", rangeJson(document, model, range, context)},
            {"newText", cp932ToUtf8Text(cp932)}};
}

std::string pathFileUri(const std::string& path) {
    return fileUri(commandLineIsCp932 ? cp932ToUtf8Text(path) : path);
}

namespace {

bool isFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string documentFolder(const LspDocument& document) {
    return splitLastName(document.path).folder;
}

std::string picturePath(const LspDocument& document, const std::string& written) {
    if (document.path.empty() || written.empty()) return std::string();
    PlatformFile* file = fileOpenPicture(document.path.c_str(), written.c_str());
    if (!file) return std::string();
    fileClose(file);
    // The picture opens; name it as written, with "/" between folders (a "\" that is the second
    // byte of a character separates nothing), as UTF-8 where the bytes as written are no file.
    std::string asWritten;
    // Goes by whole characters: "img\a.bmp" becomes "img/a.bmp", but the two bytes 0x95 0x5C are
    // one character and are copied together, though 0x5C alone is "\".
    for (size_t at = 0; at < written.size();) {
        const size_t length = characterLength(written.data(), at, written.size());
        asWritten +=
            length == 1 && written[at] == '\\' ? std::string("/") : written.substr(at, length);
        at += length;
    }
    if (!asWritten.empty() && asWritten[0] == '/') return asWritten;
    const std::string folder = documentFolder(document);
    // Windows names files in code page 932, as the value is written.
    if (commandLineIsCp932) return folder + asWritten;
    // The UTF-8 name wins when both files exist, and is also the answer when neither name is a
    // regular file.
    const std::string utf8 = folder + cp932ToUtf8Text(asWritten);
    if (isFile(utf8)) return utf8;
    if (isFile(folder + asWritten)) return folder + asWritten;
    return utf8;
}

std::string itemLabel(const RouteModel& model, const RouteItem& item) {
    if (!item.name.empty()) return cp932ToUtf8Text(item.name);
    if (item.nameKey != profileNotFound) return cp932ToUtf8Text(keyName(model, item.nameKey));
    // The key that would name it, as the route file numbers it.
    static const char* const keys[] = {"路線名", "駅%04u", "時刻表%04u", "周辺案内%04u案内名"};
    // The table follows the order of ItemKind. A station numbered 3 gives "駅0003"; the route's
    // entry has no conversion, so its number is ignored.
    char key[64];
    std::snprintf(key, sizeof key, keys[static_cast<size_t>(item.kind)], item.number);
    return key;
}
