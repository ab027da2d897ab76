// `stavora lsp`: the language server over a stream of messages in and one out, in layers: the
// transport (lsp/framing.h reads, lsp/transport.h writes), the protocol's shapes and checks
// (lsp/protocol.h, lsp/positions.h), the scheduler (lsp/scheduler.h: one queue, one checking
// thread), the documents (lsp/rope.h), and the features (lsp/features.h). This file's part is
// the lifecycle and the dispatch of each message to its method.
#pragma once

#include <chrono>
#include <cstddef>

#include "lsp/framing.h"
#include "lsp/transport.h"

struct Feature;

// How the server paces its checks while typing goes on: a document's diagnostics come at least
// once in `publishInterval` (and the time to read an edit and write them out), a check of an
// older text let finish where stopping it for the newer one would make them later. 400 ms keeps
// them within the half second an author waits for them.
struct ServerPace {
    std::chrono::milliseconds publishInterval{400};
};

// Serves the client on `in` and `out` until `exit` or the end of `in`, answering the requests of
// `features` besides its own. The exit status: 0 after `shutdown`, 1 otherwise.
int runLanguageServer(ByteSource in, MessageSink out, const Feature* features, size_t featureCount,
                      const char* version, ServerPace pace = {});

// The server on standard input and output, in binary mode.
int runLanguageServerOnStandardStreams(const char* version);
