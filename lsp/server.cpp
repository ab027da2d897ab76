#include "lsp/server.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "log/language.h"
#include "lsp/diagnostics.h"
#include "lsp/features.h"
#include "lsp/message_json.h"
#include "lsp/positions.h"
#include "platform/fault_gates.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

using Json = nlohmann::json;

// JSON-RPC's and the protocol's error codes.
enum : int {
    parseError = -32700,
    invalidRequest = -32600,
    methodNotFound = -32601,
    invalidParams = -32602,
    internalError = -32603,
    serverNotInitialized = -32002,
    requestCancelled = -32800,
};

// A request the worker answers, in the order they came: a feature's, the document's diagnostics
// (no feature), or shutdown (no document either), answered once all before it are.
struct Request {
    Json id;
    const Feature* feature;
    std::shared_ptr<const LspDocument> document;
    Json params;
    bool cancelled;
};

enum class Phase : uint8_t { starting, running, shutDown };

class Server {
public:
    Server(MessageSink out, const Feature* features, size_t featureCount, const char* version)
        : out_(out), features_(features), featureCount_(featureCount), version_(version) {}

    int run(ByteSource in);

private:
    using Handler = void (Server::*)(const Json& id, Json& params);
    struct Method {
        const char* name;
        Handler handler;
        bool request;
    };
    static const Method methods[];

    void dispatch(Json& message);
    // Params that do not fit the method: an error answer to a request, a logged one for a
    // notification (which has none), and nothing done.
    void refuseParams(bool isRequest, const Json& id, const std::string& method);
    void initialize(const Json& id, Json& params);
    void initialized(const Json&, Json&) {}
    void shutdown(const Json& id, Json& params);
    void exit(const Json&, Json&) { exited_ = true; }
    void didOpen(const Json& id, Json& params);
    void didChange(const Json& id, Json& params);
    void didClose(const Json& id, Json& params);
    void didSave(const Json& id, Json& params);
    void pullDiagnostics(const Json& id, Json& params) { queue(id, params, nullptr); }
    void cancelRequest(const Json& id, Json& params);
    // The request on the document params name, its params moved into the queue.
    void queue(const Json& id, Json& params, const Feature* feature);
    void handle(const std::string& body);
    // The client's bytes; the worker let go before each wait for more, so that what was read
    // whole is checked and answered before the reader blocks.
    static size_t readInput(void* context, char* buffer, size_t size);
    void hold(bool held);

    // Under stateMutex_: the document named `uri`, checked anew once the reader is idle.
    void markDirty(const std::string& uri);
    void work();
    void answer(Request& request);
    void send(const Json& message);
    void respond(const Json& id, Json result);
    void fail(const Json& id, int code, const std::string& message);
    void logError(const std::string& message);

    MessageSink out_;
    ByteSource in_{};
    const Feature* features_;
    size_t featureCount_;
    const char* version_;
    PositionEncoding encoding_ = PositionEncoding::utf16;
    Phase phase_ = Phase::starting;
    bool exited_ = false;

    std::mutex stateMutex_;
    std::condition_variable wake_;
    std::map<std::string, std::shared_ptr<const LspDocument>> documents_;
    std::deque<std::string> dirty_;  // each uri once, in the order of their edits
    std::deque<Request> requests_;
    // Held while the reader has bytes received and not yet handled: a burst of edits is applied
    // whole before anything is checked.
    bool held_ = false;
    bool quit_ = false;  // the reader is done: the requests queued are answered, no more checks

    std::mutex writeMutex_;
};

const Server::Method Server::methods[] = {
    {"initialize", &Server::initialize, true},
    {"initialized", &Server::initialized, false},
    {"shutdown", &Server::shutdown, true},
    {"exit", &Server::exit, false},
    {"textDocument/didOpen", &Server::didOpen, false},
    {"textDocument/didChange", &Server::didChange, false},
    {"textDocument/didClose", &Server::didClose, false},
    {"textDocument/didSave", &Server::didSave, false},
    {"textDocument/diagnostic", &Server::pullDiagnostics, true},
    {"$/cancelRequest", &Server::cancelRequest, false},
};

std::string dumped(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const std::string& documentUri(const Json& params) {
    return params.at("textDocument").at("uri").get_ref<const std::string&>();
}

void Server::send(const Json& message) {
    std::string whole;
    try {
        const std::string body = dumped(message);
        whole = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } catch (const std::bad_alloc&) {
        return;  // without the memory to say it, the message is lost, and nothing else
    }
    const std::lock_guard<std::mutex> lock(writeMutex_);
    // A client that went away is told nothing more; the end of its input follows.
    out_.write(out_.context, whole.data(), whole.size());
}

void Server::respond(const Json& id, Json result) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::fail(const Json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::logError(const std::string& message) {
    send({{"jsonrpc", "2.0"},
          {"method", "window/logMessage"},
          {"params", {{"type", 1}, {"message", message}}}});
}

void Server::initialize(const Json& id, Json& params) {
    if (phase_ != Phase::starting) {
        fail(id, invalidRequest, tr("The server is initialized already"));
        return;
    }
    // The client's encodings, its preferred first; UTF-16 when it offers none the server counts.
    const Json* offered = nullptr;
    if (params.is_object() && params.contains("capabilities")) {
        const Json& capabilities = params["capabilities"];
        if (capabilities.is_object() && capabilities.contains("general") &&
            capabilities["general"].is_object() &&
            capabilities["general"].contains("positionEncodings")) {
            offered = &capabilities["general"]["positionEncodings"];
        }
    }
    if (offered && offered->is_array()) {
        for (const Json& name : *offered) {
            if (name.is_string() && positionEncodingNamed(name.get<std::string>(), encoding_))
                break;
        }
    }
    Json capabilities = {
        {"positionEncoding", positionEncodingName(encoding_)},
        // Edits as ranges; the server takes the whole text as well.
        {"textDocumentSync",
         {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"diagnosticProvider", {{"interFileDependencies", false}, {"workspaceDiagnostics", false}}},
    };
    for (size_t i = 0; i < featureCount_; ++i) {
        capabilities[features_[i].capability] = Json::parse(features_[i].capabilityValue);
    }
    phase_ = Phase::running;
    respond(id, {{"capabilities", std::move(capabilities)},
                 {"serverInfo", {{"name", "stavora"}, {"version", version_}}}});
}

void Server::shutdown(const Json& id, Json&) {
    phase_ = Phase::shutDown;
    const std::lock_guard<std::mutex> lock(stateMutex_);
    requests_.push_back({id, nullptr, nullptr, Json(), false});
}

void Server::markDirty(const std::string& uri) {
    if (std::find(dirty_.begin(), dirty_.end(), uri) == dirty_.end()) dirty_.push_back(uri);
}

void Server::didOpen(const Json&, Json& params) {
    Json& item = params.at("textDocument");
    auto document = std::make_shared<LspDocument>();
    const std::string uri = item.at("uri").get<std::string>();
    document->uri = uri;
    document->path = documentPath(document->uri);
    document->version = item.at("version").get<int64_t>();
    document->text = std::move(item.at("text").get_ref<std::string&>());
    document->lines = lineStarts(document->text);
    const std::lock_guard<std::mutex> lock(stateMutex_);
    documents_[document->uri] = std::move(document);
    markDirty(uri);
}

void Server::didChange(const Json&, Json& params) {
    const std::string& uri = documentUri(params);
    std::shared_ptr<const LspDocument> current;
    {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        const auto found = documents_.find(uri);
        if (found != documents_.end()) current = found->second;
    }
    if (!current) {
        logError(std::string(tr("A change came for a document that is not open")) + ": " + uri);
        return;
    }
    // A copy: the worker may be checking the text as it was. A change that does not fit leaves
    // the copy unused, the document as it was.
    auto document = std::make_shared<LspDocument>(*current);
    document->version = params["textDocument"].at("version").get<int64_t>();
    for (Json& change : params.at("contentChanges")) {
        std::string& text = change.at("text").get_ref<std::string&>();
        if (!change.contains("range")) {
            document->text = std::move(text);
        } else {
            const PositionRange range = messageRange(change["range"]);
            const size_t from = offsetAt(document->text, document->lines, range.start, encoding_);
            const size_t to = offsetAt(document->text, document->lines, range.end, encoding_);
            document->text.replace(from, to - from, text);
        }
        document->lines = lineStarts(document->text);
    }
    const std::lock_guard<std::mutex> lock(stateMutex_);
    documents_[uri] = std::move(document);
    markDirty(uri);
}

void Server::didClose(const Json&, Json& params) {
    const std::string uri = documentUri(params);
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (documents_.erase(uri) == 0) return;
    dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), uri), dirty_.end());
    // Under the lock, so that no check of the text closed is published after it.
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", uri}, {"diagnostics", Json::array()}}}});
}

void Server::didSave(const Json&, Json& params) {
    // Its pictures may have changed beside it.
    const std::string& uri = documentUri(params);
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (documents_.count(uri) != 0) markDirty(uri);
}

void Server::queue(const Json& id, Json& params, const Feature* feature) {
    const std::string& uri = documentUri(params);
    const std::lock_guard<std::mutex> lock(stateMutex_);
    const auto found = documents_.find(uri);
    if (found == documents_.end()) {
        fail(id, invalidParams, std::string(tr("No document is open at this URI")) + ": " + uri);
        return;
    }
    requests_.push_back({id, feature, found->second, std::move(params), false});
}

void Server::cancelRequest(const Json&, Json& params) {
    const Json& id = params.at("id");
    const std::lock_guard<std::mutex> lock(stateMutex_);
    for (Request& request : requests_) {
        // Shutdown took effect as it came: it is answered whatever the client says after it.
        if (request.id == id && request.document) request.cancelled = true;
    }
}

void Server::refuseParams(bool isRequest, const Json& id, const std::string& method) {
    if (isRequest) {
        fail(id, invalidParams, tr("The parameters do not fit the method"));
    } else {
        logError(std::string(tr("The parameters do not fit the method")) + ": " + method);
    }
}

void Server::dispatch(Json& message) {
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // A response to a request of the server's, which sends none, is passed over.
        if (message.is_object() && message.contains("id") && !message.contains("method")) return;
        fail(nullptr, invalidRequest, tr("The message is no request and no notification"));
        return;
    }
    const std::string& method = message["method"].get_ref<const std::string&>();
    const bool isRequest = message.contains("id");
    const Json id = isRequest ? message["id"] : Json();
    if (isRequest && !id.is_string() && !id.is_number_integer()) {
        fail(nullptr, invalidRequest, tr("A request's id is a number or a string"));
        return;
    }
    // Taken by reference: a document's text is moved out of it, never copied.
    Json none = Json::object();
    Json& params = message.contains("params") ? message["params"] : none;
    if (method != "exit") {
        if (phase_ == Phase::starting && method != "initialize") {
            if (isRequest) fail(id, serverNotInitialized, tr("The server is not initialized yet"));
            return;
        }
        if (phase_ == Phase::shutDown) {
            if (isRequest) fail(id, invalidRequest, tr("The server is shut down"));
            return;
        }
    }
    try {
        for (const Method& entry : methods) {
            if (method != entry.name) continue;
            if (entry.request != isRequest) {
                if (isRequest) fail(id, invalidRequest, tr("This method is a notification"));
                return;
            }
            (this->*entry.handler)(id, params);
            return;
        }
        for (size_t i = 0; i < featureCount_; ++i) {
            if (method != features_[i].method) continue;
            if (isRequest) queue(id, params, &features_[i]);
            return;
        }
        if (isRequest) fail(id, methodNotFound, std::string(tr("No such method")) + ": " + method);
    } catch (const Json::exception&) {
        refuseParams(isRequest, id, method);
    } catch (const std::invalid_argument&) {
        refuseParams(isRequest, id, method);
    } catch (const std::bad_alloc&) {
        if (isRequest) fail(id, internalError, tr("Memory ran out"));
    }
}

void Server::answer(Request& request) {
    try {
        if (!request.document) {
            respond(request.id, nullptr);  // shutdown, all before it answered
            return;
        }
        if (!request.feature) {
            const FileFindings findings = documentFindings(*request.document);
            respond(request.id,
                    {{"kind", "full"},
                     {"items", findingDiagnostics(findings, *request.document, encoding_)}});
            return;
        }
        const LspContext context{encoding_};
        respond(request.id, request.feature->handler(*request.document, request.params, context));
    } catch (const FeatureRefusal& refusal) {
        fail(request.id, invalidParams, refusal.what());
    } catch (const std::invalid_argument&) {
        fail(request.id, invalidParams, tr("The parameters do not fit the method"));
    } catch (const Json::exception&) {
        fail(request.id, invalidParams, tr("The parameters do not fit the method"));
    } catch (const std::exception&) {
        fail(request.id, internalError, tr("The request could not be answered"));
    }
}

void Server::work() {
    std::unique_lock<std::mutex> lock(stateMutex_);
    for (;;) {
        wake_.wait(lock,
                   [this] { return quit_ || (!held_ && (!requests_.empty() || !dirty_.empty())); });
        if (quit_ && requests_.empty()) return;
        if (!requests_.empty()) {
            Request request = std::move(requests_.front());
            requests_.pop_front();
            lock.unlock();
            try {
                if (request.cancelled) {
                    fail(request.id, requestCancelled, tr("The request was cancelled"));
                } else {
                    answer(request);
                }
            } catch (const std::bad_alloc&) {
                fail(request.id, internalError, tr("Memory ran out"));
            }
            lock.lock();
            continue;
        }
        const std::string uri = std::move(dirty_.front());
        dirty_.pop_front();
        const auto found = documents_.find(uri);
        if (found == documents_.end()) continue;
        const std::shared_ptr<const LspDocument> document = found->second;
        lock.unlock();
        if (auto taken = faultGates.checkTaken.load()) taken(document->version);
        Json diagnostics;
        try {
            diagnostics = findingDiagnostics(documentFindings(*document), *document, encoding_);
        } catch (const std::bad_alloc&) {
            logError(tr("Memory ran out while checking the document"));
        }
        lock.lock();
        // A newer edit, or the document closed: these findings are of a text no longer there.
        const auto now = documents_.find(uri);
        if (diagnostics.is_null() || now == documents_.end() || now->second != document) continue;
        try {
            send({{"jsonrpc", "2.0"},
                  {"method", "textDocument/publishDiagnostics"},
                  {"params",
                   {{"uri", uri},
                    {"version", document->version},
                    {"diagnostics", std::move(diagnostics)}}}});
        } catch (const std::bad_alloc&) {
            logError(tr("Memory ran out while checking the document"));
        }
    }
}

void Server::hold(bool held) {
    {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        held_ = held;
    }
    if (!held) wake_.notify_one();
}

size_t Server::readInput(void* context, char* buffer, size_t size) {
    Server& server = *static_cast<Server*>(context);
    server.hold(false);
    const size_t read = server.in_.read(server.in_.context, buffer, size);
    if (read > 0) server.hold(true);
    return read;
}

void Server::handle(const std::string& body) {
    try {
        MessageOutline outline;
        Json message = parseMessageJson(body, &outline);
        if (outline.depth > messageDepthCap) {
            // Refused unread; its id, where the bytes show one, says which request it was.
            const Json& id = outline.id;
            fail(id.is_string() || id.is_number_integer() ? id : Json(), invalidRequest,
                 tr("The message nests deeper than the server reads"));
        } else if (message.is_discarded()) {
            fail(nullptr, parseError, tr("The message is no JSON"));
        } else {
            dispatch(message);
        }
    } catch (const std::bad_alloc&) {
        // The message is lost: the client is told, without its id.
        fail(nullptr, internalError, tr("Memory ran out"));
    }
}

int Server::run(ByteSource in) {
    in_ = in;
    std::thread worker(&Server::work, this);
    MessageReader reader({readInput, this});
    std::string body;
    uint64_t declared = 0;
    while (!exited_) {
        const FrameRead read = reader.next(body, declared);
        if (read == FrameRead::end) break;
        if (read == FrameRead::tooLarge) {
            fail(nullptr, invalidRequest,
                 std::string(tr("A message larger than the server reads was skipped")) + " (" +
                     std::to_string(declared) + ")");
        } else if (read == FrameRead::badHeader) {
            fail(nullptr, invalidRequest, tr("A message without its Content-Length was skipped"));
        } else {
            handle(body);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        quit_ = true;
    }
    wake_.notify_one();
    worker.join();
    return phase_ == Phase::shutDown ? 0 : 1;
}

size_t readStandardInput(void*, char* buffer, size_t size) {
    for (;;) {
#ifdef _WIN32
        const int n = _read(0, buffer, static_cast<unsigned>(size));
#else
        const ssize_t n = ::read(0, buffer, size);
        if (n < 0 && errno == EINTR) continue;
#endif
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
}

bool writeStandardOutput(void*, const char* data, size_t size) {
    return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

}  // namespace

int runLanguageServer(ByteSource in, MessageSink out, const Feature* features, size_t featureCount,
                      const char* version) {
    Server server(out, features, featureCount, version);
    try {
        return server.run(in);
    } catch (const std::system_error&) {
        // No thread to check on: nothing is served.
        std::fprintf(stderr, "stavora: lsp: %s\n", tr("No thread could be started"));
        return 1;
    }
}

int runLanguageServerOnStandardStreams(const char* version) {
#ifdef _WIN32
    // Content-Length counts bytes: no CR LF made of LF, no Ctrl-Z taken as the end.
    _setmode(0, _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return runLanguageServer({readStandardInput, nullptr}, {writeStandardOutput, nullptr},
                             lspFeatures, lspFeatureCount, version);
}
