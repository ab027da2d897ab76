/*
 * Runs one checking thread beside the reader: the reader's calls change documents_, dirty_ and
 * requests_ under mutex_, and work() takes one item a round from them, requests before checks.
 * Texts are handed over as shared immutable snapshots, so answers and checks run with the mutex
 * released while the reader edits on. An edit marks its uri dirty and may ask the running check to
 * stop through stop_. Putting or queueing notifies nobody: a sleeping checking thread is woken for
 * the new work by hold(false) or finish().
 */
#include "lsp/scheduler.h"

#include <algorithm>
#include <new>

#include "check/check.h"
#include "log/language.h"
#include "lsp/diagnostics.h"
#include "lsp/protocol.h"
#include "platform/fault_gates.h"

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

Scheduler::Scheduler(Outbox& out, RequestAnswer answer, std::chrono::milliseconds publishInterval)
    : out_(out), answer_(std::move(answer)), interval_(publishInterval) {}

Scheduler::~Scheduler() {
    // finish() leaves the thread joined, so a scheduler already finished, or never started, has
    // nothing to end here.
    if (worker_.joinable()) finish();
}

void Scheduler::start() {
    worker_ = std::thread(&Scheduler::work, this);
}

void Scheduler::finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void Scheduler::hold(bool held) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ = held;
    }
    if (!held) wake_.notify_one();
}

const OpenText* Scheduler::document(const std::string& uri) const {
    const auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : found->second.get();
}

void Scheduler::markDirty(const std::string& uri) {
    // A uri already waiting keeps its place: ten edits before the next check leave one entry, and
    // that check takes the text as it then is.
    if (std::find(dirty_.begin(), dirty_.end(), uri) == dirty_.end()) dirty_.push_back(uri);
}

bool Scheduler::checkMayStop(const std::string& uri) const {
    // Stopped, the check would be followed by one of the newer text: that one must still come
    // within the interval of the last publication (each taking about as long as the last).
    const auto last = published_.find(uri);
    if (last == published_.end()) return true;
    // With an interval of 1000 ms and a last check of 300 ms, stopping is allowed until 400 ms
    // after the last publication; later, the check runs on.
    return Clock::now() + 2 * lastCheck_ < last->second + interval_;
}

void Scheduler::staleCheck(const std::string& uri) {
    if (checking_ == uri && checkMayStop(uri)) stop_.store(true, std::memory_order_relaxed);
}

// Serves opening and editing alike: emplace leaves the time of an open document alone, so steady
// typing does not push its deadline back.
void Scheduler::put(OpenText text) {
    text.generation = ++generations_;
    const std::string uri = text.uri;
    auto made = std::make_shared<const OpenText>(std::move(text));
    const std::lock_guard<std::mutex> lock(mutex_);
    // A document opened owes its first diagnostics from now.
    published_.emplace(uri, Clock::now());
    documents_[uri] = std::move(made);
    markDirty(uri);
    staleCheck(uri);
}

bool Scheduler::close(const std::string& uri) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (documents_.erase(uri) == 0) return false;
    published_.erase(uri);
    dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), uri), dirty_.end());
    if (checking_ == uri) stop_.store(true, std::memory_order_relaxed);
    // Under the lock, so that no check of the text closed is published after it.
    out_.notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
    return true;
}

// Does not stop a check under way; the document gets another one after it.
void Scheduler::recheck(const std::string& uri) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (documents_.count(uri) != 0) markDirty(uri);
}

void Scheduler::recheckNaming(std::string_view name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : documents_) {
        if (entry.second->text.holdsIgnoringCase(name)) markDirty(entry.first);
    }
}

bool Scheduler::queue(Request request, const std::string& uri) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = documents_.find(uri);
    if (found == documents_.end()) return false;
    // The snapshot is shared, so a later put() replaces the map's entry without changing the text
    // this request is answered from.
    request.document = found->second;
    requests_.push_back(std::move(request));
    return true;
}

void Scheduler::queueShutdown(const Json& id) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Request request;
    request.id = id;
    requests_.push_back(std::move(request));
}

// Reaches only requests still waiting. One marked keeps its place and gets its error when its turn
// comes; one the checking thread has already taken is answered as usual.
void Scheduler::cancel(const Json& id) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Request& request : requests_) {
        if (request.id == id && request.document) request.cancelled = true;
    }
}

std::shared_ptr<const LspDocument> Scheduler::whole(const std::shared_ptr<const OpenText>& text) {
    // Used by the checking thread alone, hence no lock. Each put() gives a new generation, so
    // equal numbers mean the same text: three requests in a row on one text join its chunks once.
    if (lastWhole_ && lastWholeGeneration_ == text->generation) return lastWhole_;
    auto document = std::make_shared<LspDocument>();
    document->uri = text->uri;
    document->path = text->path;
    document->version = text->version;
    document->text = text->text.text();
    document->lines = text->text.lines();
    lastWhole_ = std::move(document);
    lastWholeGeneration_ = text->generation;
    return lastWhole_;
}

void Scheduler::answer(Request& request) {
    try {
        if (request.cancelled) {
            out_.fail(request.id, requestCancelled, tr("The request was cancelled"));
            return;
        }
        if (!request.document) {
            answer_(request, nullptr);
            return;
        }
        const std::shared_ptr<const LspDocument> document = whole(request.document);
        answer_(request, document.get());
    } catch (const std::bad_alloc&) {
        out_.fail(request.id, internalError, tr("Memory ran out"));
    }
}

void Scheduler::check(const std::string& uri, std::unique_lock<std::mutex>& lock) {
    const auto found = documents_.find(uri);
    if (found == documents_.end()) return;
    const std::shared_ptr<const OpenText> text = found->second;
    checking_ = uri;
    // Reset under the same lock that sets checking_: an edit made once the lock is released finds
    // the uri there, and the stop it asks for is not wiped out here.
    stop_.store(false, std::memory_order_relaxed);
    lock.unlock();
    if (auto taken = faultGates.checkTaken.load()) taken(text->version);
    const Clock::time_point began = Clock::now();
    Json diagnostics;
    bool stopped = false;
    try {
        const std::shared_ptr<const LspDocument> document = whole(text);
        CheckRun run;
        run.stop = &stop_;
        const FileFindings findings = documentFindings(*document, run);
        stopped = stop_.load(std::memory_order_relaxed);
        diagnostics = findingDiagnostics(findings, *document, encoding_);
    } catch (const std::bad_alloc&) {
        out_.logError(tr("Memory ran out while checking the document"));
    }
    lock.lock();
    checking_.clear();
    // A stopped check is not timed: its short run would make checkMayStop() count on a quicker
    // restart than a whole check allows.
    if (!stopped) lastCheck_ = Clock::now() - began;
    const auto now = documents_.find(uri);
    if (diagnostics.is_null() || now == documents_.end()) return;
    // Stopped, it was of a text edited since (or closed): its findings, cut short, are of no
    // text the client shows. Let finish, they are published with the version they are of.
    if (stopped) return;
    published_[uri] = Clock::now();
    try {
        out_.notify(
            "textDocument/publishDiagnostics",
            {{"uri", uri}, {"version", text->version}, {"diagnostics", std::move(diagnostics)}});
    } catch (const std::bad_alloc&) {
        out_.logError(tr("Memory ran out while checking the document"));
    }
}

void Scheduler::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Idle, the checking thread keeps no whole copy of a text beside the document's own.
        if (requests_.empty() && dirty_.empty()) lastWhole_.reset();
        wake_.wait(lock,
                   [this] { return quit_ || (!held_ && (!requests_.empty() || !dirty_.empty())); });
        if (quit_ && requests_.empty()) return;
        if (!requests_.empty()) {
            // Moved out before unlocking, as the reader may add to the queue or mark its entries
            // while this one is answered.
            Request request = std::move(requests_.front());
            requests_.pop_front();
            lock.unlock();
            answer(request);
            lock.lock();
            continue;
        }
        // Taken off before the check, so an edit during it queues the uri again instead of finding
        // it still listed.
        const std::string uri = std::move(dirty_.front());
        dirty_.pop_front();
        check(uri, lock);
    }
}
