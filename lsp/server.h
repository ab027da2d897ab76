// `stavora lsp`: the language server over a stream of messages in and one out. One thread reads
// and keeps the documents; another checks them and answers the requests that take work, so
// that an edit that arrives while a check runs makes that check's findings stale, never shown.
#pragma once

#include <cstddef>

#include "lsp/framing.h"

struct Feature;

// Where the server's messages go: each whole message (header and body) in one call; false when
// it could not be written.
struct MessageSink {
    bool (*write)(void* context, const char* data, size_t size);
    void* context;
};

// Serves the client on `in` and `out` until `exit` or the end of `in`, answering the requests of
// `features` besides its own. The exit status: 0 after `shutdown`, 1 otherwise.
int runLanguageServer(ByteSource in, MessageSink out, const Feature* features, size_t featureCount,
                      const char* version);

// The server on standard input and output, in binary mode.
int runLanguageServerOnStandardStreams(const char* version);
