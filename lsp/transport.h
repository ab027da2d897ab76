// The server's side of the byte streams: whole messages written from any thread (the reader's
// answers and the checking thread's publications interleave by message, never inside one), and
// the process's standard streams as the source and sink. Reading is lsp/framing.h's.
#pragma once

#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "lsp/framing.h"

// Where the server's messages go: each whole message (header and body) in one call; false when
// it could not be written.
struct MessageSink {
    bool (*write)(void* context, const char* data, size_t size);
    void* context;
};

class Outbox {
public:
    explicit Outbox(MessageSink sink) : sink_(sink) {}

    // `message` framed and written whole. Without the memory to say it, a message is lost, and
    // nothing else; a client that went away is told nothing more (the end of its input follows).
    void send(const nlohmann::json& message);
    void respond(const nlohmann::json& id, nlohmann::json result);
    void fail(const nlohmann::json& id, int code, const std::string& message);
    void notify(const char* method, nlohmann::json params);
    // An error the client is told in its log: what a notification, which has no answer, did not do.
    void logError(const std::string& message);

private:
    MessageSink sink_;
    std::mutex mutex_;
};

// Standard input and output, in binary mode: Content-Length counts bytes, so Windows makes no
// CR LF of LF and takes no Ctrl-Z as the end.
ByteSource standardInput();
MessageSink standardOutput();
