// Work spread over the machine's cores: the one place that starts threads for a job and waits
// for them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The cores the machine offers this process, at least one.
size_t machineCores();

// Runs `work` on `threads` threads at once, this one among them, and returns when every one has
// returned. When the system gives no further thread, those that started do the work.
void runOnThreads(size_t threads, const std::function<void()>& work);

// Calls work(0) ... work(count - 1), each once, on up to `threads` threads, and returns when all
// are done. An exception thrown by a call is rethrown here once all have ended (the one of the
// lowest index); the calls not yet begun by then are not made.
void forEachIndex(size_t count, size_t threads, const std::function<void(size_t)>& work);

// Items of work handed, as a producer here makes them, to threads that do them in any order, and
// waited for one by one. Items are numbered from 0 in the order given. When the system gives no
// thread at all, give() does the item here.
class WorkQueue {
public:
    // `work(item)` is called once for each item given, on one of up to `threads` threads.
    WorkQueue(size_t threads, std::function<void(size_t item)> work);
    // Waits for the items given and ends the threads.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Hands over the next item; returns its number.
    size_t give();
    // Returns once work(item) has returned; rethrows what it threw.
    void waitFor(size_t item);

private:
    void serve();
    // Does `item` with `lock` released, and records that it is done (and what it threw).
    void doItem(size_t item, std::unique_lock<std::mutex>& lock);

    std::function<void(size_t)> work_;
    std::mutex mutex_;
    std::condition_variable more_, finished_;
    std::deque<size_t> waiting_;
    std::vector<char> done_;                  // by item
    std::vector<std::exception_ptr> errors_;  // by item
    bool closing_ = false;
    std::vector<std::thread> threads_;
};
