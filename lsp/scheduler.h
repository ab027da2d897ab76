// The server's work in the order it came: the reading thread keeps the documents and queues
// requests; one checking thread answers them in arrival order and checks each edited document
// while the reader waits for input. Shutdown is a request like the others, answered once all
// before it are. A check whose text is edited meanwhile is stopped (check/check.h: CheckRun::stop)
// unless the document's diagnostics would then come later than the publication interval allows:
// such a check runs to its end and its diagnostics are published with the version they are of.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "lsp/document.h"
#include "lsp/rope.h"
#include "lsp/transport.h"

struct Feature;

// A document as the reader holds it: its text in a rope, edited where the edits fall.
struct OpenText {
    std::string uri;
    std::string path;  // documentPath(uri)
    int64_t version = 0;
    uint64_t generation = 0;  // counts the texts the server held, each new one greater
    TextRope text;
};

// A request the checking thread answers: a feature's (`feature`), the document's diagnostics
// (`document` alone), or shutdown (neither).
struct Request {
    nlohmann::json id;
    const Feature* feature = nullptr;
    std::shared_ptr<const OpenText> document;  // the text as the edits before the request left it
    nlohmann::json params;
    bool cancelled = false;
};

// Answers `request` on the checking thread; `document` is its text whole (null for shutdown).
using RequestAnswer = std::function<void(const Request& request, const LspDocument* document)>;

class Scheduler {
public:
    // `publishInterval`: while typing goes on, how long a document may go without diagnostics.
    Scheduler(Outbox& out, RequestAnswer answer, std::chrono::milliseconds publishInterval);
    ~Scheduler();

    // Throws std::system_error when no thread can be started.
    void start();
    // The reader is done: the requests queued are answered, nothing more is checked.
    void finish();
    // Held while the reader has bytes received and not yet handled: a burst of edits is applied
    // whole before anything is checked.
    void hold(bool held);

    // The encoding the diagnostics count in; set before any document is opened.
    void setEncoding(PositionEncoding encoding) { encoding_ = encoding; }

    // The reader's side: it alone changes the documents, so its own looks need no lock.
    const OpenText* document(const std::string& uri) const;
    // The document `text` becomes (a new one or an edited one), checked anew.
    void put(OpenText text);
    // Closed: its diagnostics cleared, none of its text published after.
    bool close(const std::string& uri);
    // Checked anew, when open.
    void recheck(const std::string& uri);
    // The open documents that name `name` (a file's name, ASCII case aside) checked anew.
    void recheckNaming(std::string_view name);
    // The request `request` on its document as it is now; false when it is not open.
    bool queue(Request request, const std::string& uri);
    void queueShutdown(const nlohmann::json& id);
    // The queued request `id` answered as cancelled (shutdown excepted: it took effect as it came).
    void cancel(const nlohmann::json& id);

private:
    void work();
    void markDirty(const std::string& uri);
    // Under mutex_: whether the check under way may be stopped for a newer text now.
    bool checkMayStop(const std::string& uri) const;
    void staleCheck(const std::string& uri);
    void answer(Request& request);
    void check(const std::string& uri, std::unique_lock<std::mutex>& lock);
    std::shared_ptr<const LspDocument> whole(const std::shared_ptr<const OpenText>& text);

    Outbox& out_;
    RequestAnswer answer_;
    std::chrono::milliseconds interval_;
    PositionEncoding encoding_ = PositionEncoding::utf16;
    uint64_t generations_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::shared_ptr<const OpenText>> documents_;
    // By document: when its diagnostics were last published, or it was opened.
    std::map<std::string, std::chrono::steady_clock::time_point> published_;
    std::deque<std::string> dirty_;  // each uri once, in the order of their edits
    std::deque<Request> requests_;
    bool held_ = false;
    bool quit_ = false;
    // The check under way: its document and text, and whether it was asked to stop.
    std::string checking_;
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::duration lastCheck_{};  // how long the last whole check took

    // The checking thread's: the last text made whole, shared by the requests after an edit.
    std::shared_ptr<const LspDocument> lastWhole_;
    uint64_t lastWholeGeneration_ = 0;

    std::thread worker_;
};
