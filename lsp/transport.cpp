/*
 * Frames JSON messages and writes them to a sink, and supplies the process's standard streams as
 * source and sink. The calls for answers, errors and notifications each build a protocol message
 * and end in send, the one place that takes the lock and writes.
 */
#include "lsp/transport.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "lsp/protocol.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

using Json = nlohmann::json;

void Outbox::send(const Json& message) {
    std::string whole;
    try {
        // Invalid UTF-8 is replaced, since the default handler would throw an exception not caught
        // here. The size counts bytes: "é" adds two.
        const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
        whole = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } catch (const std::bad_alloc&) {
        return;
    }
    // Taken after the text is built, so a long message delays other threads only while it is
    // written.
    const std::lock_guard<std::mutex> lock(mutex_);
    sink_.write(sink_.context, whole.data(), whole.size());
}

void Outbox::respond(const Json& id, Json result) {
    send(responseMessage(id, std::move(result)));
}

void Outbox::fail(const Json& id, int code, const std::string& message) {
    send(errorMessage(id, code, message));
}

void Outbox::notify(const char* method, Json params) {
    send(notificationMessage(method, std::move(params)));
}

void Outbox::logError(const std::string& message) {
    notify("window/logMessage", {{"type", 1}, {"message", message}});
}

namespace {

size_t readStandardInput(void*, char* buffer, size_t size) {
    for (;;) {
#ifdef _WIN32
        const int n = _read(0, buffer, static_cast<unsigned>(size));
#else
        const ssize_t n = ::read(0, buffer, size);
        // A signal interrupted the read; returning 0 would pass for the end of input.
        if (n < 0 && errno == EINTR) continue;
#endif
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
}

bool writeStandardOutput(void*, const char* data, size_t size) {
    return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

}  // namespace

ByteSource standardInput() {
#ifdef _WIN32
    _setmode(0, _O_BINARY);
#endif
    return {readStandardInput, nullptr};
}

MessageSink standardOutput() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return {writeStandardOutput, nullptr};
}
