/*
 * Reads framed messages from the client, parses each as JSON and routes it by method name to a
 * member function, which hands documents and requests on to a scheduler. The loop in run passes
 * each body through handle to dispatch, which checks the message's shape and the phase before a
 * handler runs. Handlers report ill-fitting parameters by throwing, and dispatch turns that into
 * an error answer or a log entry. Queued requests come back through answer on the checking thread,
 * so both threads use the outbox and the agreed encoding. The exit status is 0 only when shutdown
 * was accepted before the loop ended.
 */
#include "lsp/server.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "log/language.h"
#include "lsp/diagnostics.h"
#include "lsp/features.h"
#include "lsp/message_json.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"
#include "lsp/scheduler.h"
#include "lsp/watching.h"

namespace {

using Json = nlohmann::json;

// Moves forward only: initialize leaves starting, shutdown leaves running, and dispatch lets
// nothing but exit through after that.
enum class Phase : uint8_t { starting, running, shutDown };

class Server {
public:
    // The callback reads encoding_, which is initialized after scheduler_, so it must not run
    // during construction; run starts the scheduler once the object is whole.
    Server(MessageSink out, const Feature* features, size_t featureCount, const char* version,
           ServerPace pace)
        : out_(out),
          scheduler_(
              out_, [this](const Request& r, const LspDocument* d) { answer(r, d); },
              pace.publishInterval),
          features_(features),
          featureCount_(featureCount),
          version_(version) {}

    int run(ByteSource in);

private:
    using Handler = void (Server::*)(const Json& id, Json& params);
    // `request` says whether the method must come with an id; dispatch compares the two before it
    // calls the handler.
    struct Method {
        const char* name;
        Handler handler;
        bool request;
    };
    static const Method methods[];

    void handle(const std::string& body);
    void dispatch(Json& message);
    // Params that do not fit the method: an error answer to a request, a logged one for a
    // notification (which has none), and nothing done.
    void refuseParams(bool isRequest, const Json& id, const std::string& method);
    void initialize(const Json& id, Json& params);
    void initialized(const Json& id, Json& params);
    void shutdown(const Json& id, Json&);
    // Only sets the flag, which run tests after the message is handled; phase_ stays as it is, so
    // an exit without shutdown gives status 1.
    void exit(const Json&, Json&) { exited_ = true; }
    void didOpen(const Json& id, Json& params);
    void didChange(const Json& id, Json& params);
    void didClose(const Json& id, Json& params);
    void didSave(const Json& id, Json& params);
    void watchedFilesChanged(const Json& id, Json& params);
    // The null feature is the mark by which answer knows a request for diagnostics.
    void pullDiagnostics(const Json& id, Json& params) { queue(id, params, nullptr); }
    void cancelRequest(const Json& id, Json& params);
    // The request on the document params name, its params moved into the queue.
    void queue(const Json& id, Json& params, const Feature* feature);
    // On the checking thread: the answer to `request`, its document whole.
    void answer(const Request& request, const LspDocument* document);
    // The client's bytes; the checking thread let go before each wait for more, so that what
    // was read whole is checked and answered before the reader blocks.
    static size_t readInput(void* context, char* buffer, size_t size);

    // Declared before scheduler_, which is constructed with it: an Outbox holds a mutex and cannot
    // be copied, so the two threads share this one.
    Outbox out_;
    Scheduler scheduler_;
    ByteSource in_{};
    const Feature* features_;
    size_t featureCount_;
    const char* version_;
    // Written only by initialize, before the phase lets a document or request through, so the
    // checking thread reads a value that no longer changes.
    PositionEncoding encoding_ = PositionEncoding::utf16;
    // Read and written on the reader's thread alone; answer must not come to depend on it without
    // a lock.
    Phase phase_ = Phase::starting;
    bool exited_ = false;
    bool watchFiles_ = false;  // the client lets the server register for watched files
};

// Searched from the top, and before the features, so a feature with a method named here would
// never be reached.
const Server::Method Server::methods[] = {
    {"initialize", &Server::initialize, true},
    {"initialized", &Server::initialized, false},
    {"shutdown", &Server::shutdown, true},
    {"exit", &Server::exit, false},
    {"textDocument/didOpen", &Server::didOpen, false},
    {"textDocument/didChange", &Server::didChange, false},
    {"textDocument/didClose", &Server::didClose, false},
    {"textDocument/didSave", &Server::didSave, false},
    {"workspace/didChangeWatchedFiles", &Server::watchedFilesChanged, false},
    {"textDocument/diagnostic", &Server::pullDiagnostics, true},
    {"$/cancelRequest", &Server::cancelRequest, false},
};

// params.capabilities.general.positionEncodings, or null.
const Json* offeredEncodings(const Json& params) {
    // Each level is tested for its type and key first, since operator[] on a const Json must not
    // be given a missing key. The pointer returned points into params and lasts no longer than it.
    if (!params.is_object() || !params.contains("capabilities")) return nullptr;
    const Json& capabilities = params["capabilities"];
    if (!capabilities.is_object() || !capabilities.contains("general")) return nullptr;
    const Json& general = capabilities["general"];
    if (!general.is_object() || !general.contains("positionEncodings")) return nullptr;
    return &general["positionEncodings"];
}

void Server::initialize(const Json& id, Json& params) {
    if (phase_ != Phase::starting) {
        out_.fail(id, invalidRequest, tr("The server is initialized already"));
        return;
    }
    // The client's encodings, its preferred first; UTF-16 when it offers none the server counts.
    const Json* offered = offeredEncodings(params);
    if (offered && offered->is_array()) {
        // The first name accepted ends the search, which keeps the client's order of preference.
        // An entry that is no string is passed over, where get would throw and fail the whole
        // initialize.
        for (const Json& name : *offered) {
            if (name.is_string() && positionEncodingNamed(name.get<std::string>(), encoding_))
                break;
        }
    }
    scheduler_.setEncoding(encoding_);
    watchFiles_ = params.is_object() && params.contains("capabilities") &&
                  clientRegistersWatchedFiles(params["capabilities"]);
    Json capabilities = {
        {"positionEncoding", positionEncodingName(encoding_)},
        // Edits as ranges; the server takes the whole text as well.
        {"textDocumentSync",
         {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"diagnosticProvider", {{"interFileDependencies", false}, {"workspaceDiagnostics", false}}},
    };
    // Each feature adds one key, its value given as JSON text. Text that does not parse throws
    // here, and the client gets an error while phase_ is still starting; two features with the
    // same capability leave only the later value.
    for (size_t i = 0; i < featureCount_; ++i) {
        capabilities[features_[i].capability] = Json::parse(features_[i].capabilityValue);
    }
    // Set after the steps that read params and the features, so a throw in them leaves the client
    // free to send initialize again.
    phase_ = Phase::running;
    out_.respond(id, {{"capabilities", std::move(capabilities)},
                      {"serverInfo", {{"name", "stavora"}, {"version", version_}}}});
}

void Server::initialized(const Json&, Json&) {
    // Asked once the client is ready for the server's requests; its answer is passed over.
    if (watchFiles_) {
        // The client's reply carries this id and no method, the shape dispatch drops without an
        // answer.
        out_.send(requestMessage("stavora-watched-files", "client/registerCapability",
                                 watchedFilesRegistration()));
    }
}

void Server::shutdown(const Json& id, Json&) {
    // The phase changes at once, so later messages are refused, while the answer itself waits in
    // the scheduler's queue and is sent from answer.
    phase_ = Phase::shutDown;
    scheduler_.queueShutdown(id);
}

void Server::didOpen(const Json&, Json& params) {
    // A missing key or a wrong type makes at, get or get_ref throw, and put comes last, so a
    // notification that does not fit opens nothing.
    Json& item = params.at("textDocument");
    OpenText text;
    text.uri = item.at("uri").get<std::string>();
    text.path = documentPath(text.uri);
    text.version = item.at("version").get<int64_t>();
    text.text = TextRope(item.at("text").get_ref<const std::string&>());
    scheduler_.put(std::move(text));
}

void Server::didChange(const Json&, Json& params) {
    const std::string& uri = documentUri(params);
    const OpenText* current = scheduler_.document(uri);
    if (!current) {
        out_.logError(std::string(tr("A change came for a document that is not open")) + ": " +
                      uri);
        return;
    }
    // Edited in a copy that shares the text's chunks: a change that does not fit leaves the copy
    // unused, the document as it was.
    OpenText edited = *current;
    edited.version = params["textDocument"].at("version").get<int64_t>();
    // Applied in order, each range counted in the text the changes before it left. With "abc",
    // replacing characters 0 to 1 by "xy" gives "xybc", so a following range 2 to 3 covers "b",
    // not "c".
    for (Json& change : params.at("contentChanges")) {
        const std::string& text = change.at("text").get_ref<const std::string&>();
        // A change without a range is the whole new text and overrides the changes before it in
        // this message.
        if (!change.contains("range")) {
            edited.text = TextRope(text);
            continue;
        }
        const PositionRange range = messageRange(change["range"]);
        const size_t from = edited.text.offsetAt(range.start, encoding_);
        const size_t to = edited.text.offsetAt(range.end, encoding_);
        edited.text.replace(from, to, text);
    }
    // Reached only when each change was applied; a throw in the loop skips it.
    scheduler_.put(std::move(edited));
}

void Server::didClose(const Json&, Json& params) {
    scheduler_.close(documentUri(params));
}

void Server::didSave(const Json&, Json& params) {
    // Its pictures may have changed beside it.
    scheduler_.recheck(documentUri(params));
}

void Server::watchedFilesChanged(const Json&, Json& params) {
    // Only the last part of the path is passed on, so files of the same name in different folders
    // are not told apart. An entry without a uri throws and ends the loop, with the names before
    // it already passed on.
    for (const Json& change : params.at("changes")) {
        const std::string name = changedFileName(change.at("uri").get<std::string>());
        if (!name.empty()) scheduler_.recheckNaming(name);
    }
}

void Server::queue(const Json& id, Json& params, const Feature* feature) {
    // A copy, taken before params is moved from below, because the refusal still needs the uri
    // afterwards.
    const std::string uri = documentUri(params);
    Request request;
    request.id = id;
    request.feature = feature;
    request.params = std::move(params);
    // The request has been moved from by the time this fails, so the refusal uses the caller's id
    // and not request.id.
    if (!scheduler_.queue(std::move(request), uri)) {
        out_.fail(id, invalidParams,
                  std::string(tr("No document is open at this URI")) + ": " + uri);
    }
}

void Server::cancelRequest(const Json&, Json& params) {
    scheduler_.cancel(params.at("id"));
}

void Server::refuseParams(bool isRequest, const Json& id, const std::string& method) {
    if (isRequest) {
        out_.fail(id, invalidParams, tr("The parameters do not fit the method"));
    } else {
        out_.logError(std::string(tr("The parameters do not fit the method")) + ": " + method);
    }
}

// The checks run from the general to the particular: shape, id, phase, the server's own methods,
// then the features. A refused request gets an error, while a notification that is early, late or
// unknown is dropped in silence.
void Server::dispatch(Json& message) {
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // A response to a request of the server's (its registration) is passed over.
        if (message.is_object() && message.contains("id") && !message.contains("method")) return;
        out_.fail(nullptr, invalidRequest, tr("The message is no request and no notification"));
        return;
    }
    const std::string& method = message["method"].get_ref<const std::string&>();
    const bool isRequest = message.contains("id");
    const Json id = isRequest ? message["id"] : Json();
    // A key "id" holding null still counts as a request and is refused here, as is 1.5; the answer
    // carries a null id, since theirs cannot be echoed.
    if (isRequest && !id.is_string() && !id.is_number_integer()) {
        out_.fail(nullptr, invalidRequest, tr("A request's id is a number or a string"));
        return;
    }
    // Taken by reference: a request's params are moved into the queue, never copied.
    Json none = Json::object();
    Json& params = message.contains("params") ? message["params"] : none;
    // exit passes in every phase, so a client can end the server before initialize or after
    // shutdown.
    if (method != "exit") {
        if (phase_ == Phase::starting && method != "initialize") {
            if (isRequest)
                out_.fail(id, serverNotInitialized, tr("The server is not initialized yet"));
            return;
        }
        if (phase_ == Phase::shutDown) {
            if (isRequest) out_.fail(id, invalidRequest, tr("The server is shut down"));
            return;
        }
    }
    try {
        for (const Method& entry : methods) {
            if (method != entry.name) continue;
            // A request's method sent without an id is dropped, there being no id to answer to.
            if (entry.request != isRequest) {
                if (isRequest) out_.fail(id, invalidRequest, tr("This method is a notification"));
                return;
            }
            (this->*entry.handler)(id, params);
            return;
        }
        for (size_t i = 0; i < featureCount_; ++i) {
            if (method != features_[i].method) continue;
            // Features answer requests only; the same method as a notification ends here with
            // nothing done.
            if (isRequest) queue(id, params, &features_[i]);
            return;
        }
        if (isRequest)
            out_.fail(id, methodNotFound, std::string(tr("No such method")) + ": " + method);
    } catch (const Json::exception&) {
        refuseParams(isRequest, id, method);
    } catch (const std::invalid_argument&) {
        refuseParams(isRequest, id, method);
    } catch (const std::bad_alloc&) {
        if (isRequest) out_.fail(id, internalError, tr("Memory ran out"));
    }
}

// Each path sends one reply or, when memory runs out, rethrows. The thrown types are turned into
// error answers here because dispatch, on the other thread, cannot catch them.
void Server::answer(const Request& request, const LspDocument* document) {
    try {
        if (!document) {
            out_.respond(request.id, nullptr);  // shutdown, all before it answered
            return;
        }
        if (!request.feature) {
            const FileFindings findings = documentFindings(*document);
            out_.respond(
                request.id,
                {{"kind", "full"}, {"items", findingDiagnostics(findings, *document, encoding_)}});
            return;
        }
        const LspContext context{encoding_};
        out_.respond(request.id, request.feature->handler(*document, request.params, context));
    } catch (const FeatureRefusal& refusal) {
        out_.fail(request.id, invalidParams, refusal.what());
    } catch (const std::invalid_argument&) {
        out_.fail(request.id, invalidParams, tr("The parameters do not fit the method"));
    } catch (const Json::exception&) {
        out_.fail(request.id, invalidParams, tr("The parameters do not fit the method"));
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base, which would otherwise answer it as an internal
        // error and keep it from the scheduler.
        throw;  // the scheduler's to tell
    } catch (const std::exception&) {
        out_.fail(request.id, internalError, tr("The request could not be answered"));
    }
}

size_t Server::readInput(void* context, char* buffer, size_t size) {
    Server& server = *static_cast<Server*>(context);
    server.scheduler_.hold(false);
    const size_t read = server.in_.read(server.in_.context, buffer, size);
    // At the end of the input the hold stays off, so that work still queued is not held when run
    // calls finish.
    if (read > 0) server.scheduler_.hold(true);
    return read;
}

void Server::handle(const std::string& body) {
    try {
        MessageOutline outline;
        Json message = parseMessageJson(body, &outline);
        // Tested before is_discarded, so a message that is both too deep and discarded gets the
        // nesting error with its id, not a parse error without one.
        if (outline.depth > messageDepthCap) {
            // Refused unread; its id, where the bytes show one, says which request it was.
            const Json& id = outline.id;
            out_.fail(id.is_string() || id.is_number_integer() ? id : Json(), invalidRequest,
                      tr("The message nests deeper than the server reads"));
        } else if (message.is_discarded()) {
            out_.fail(nullptr, parseError, tr("The message is no JSON"));
        } else {
            dispatch(message);
        }
    } catch (const std::bad_alloc&) {
        // The message is lost: the client is told, without its id.
        out_.fail(nullptr, internalError, tr("Memory ran out"));
    }
}

int Server::run(ByteSource in) {
    in_ = in;
    scheduler_.start();
    MessageReader reader({readInput, this});
    std::string body;
    uint64_t declared = 0;
    // A message too large or with a bad header is answered with a null id and the loop goes on;
    // only exit or the end of input stops it.
    while (!exited_) {
        const FrameRead read = reader.next(body, declared);
        if (read == FrameRead::end) break;
        if (read == FrameRead::tooLarge) {
            out_.fail(nullptr, invalidRequest,
                      std::string(tr("A message larger than the server reads was skipped")) + " (" +
                          std::to_string(declared) + ")");
        } else if (read == FrameRead::badHeader) {
            out_.fail(nullptr, invalidRequest,
                      tr("A message without its Content-Length was skipped"));
        } else {
            handle(body);
        }
    }
    // Both ways out of the loop come through here, while the members the callback uses still
    // exist.
    scheduler_.finish();
    return phase_ == Phase::shutDown ? 0 : 1;
}

}  // namespace

int runLanguageServer(ByteSource in, MessageSink out, const Feature* features, size_t featureCount,
                      const char* version, ServerPace pace) {
    Server server(out, features, featureCount, version, pace);
    try {
        return server.run(in);
    } catch (const std::system_error&) {
        // No thread to check on: nothing is served.
        std::fprintf(stderr, "stavora: lsp: %s\n", tr("No thread could be started"));
        return 1;
    }
}

int runLanguageServerOnStandardStreams(const char* version) {
    return runLanguageServer(standardInput(), standardOutput(), lspFeatures, lspFeatureCount,
                             version);
}
