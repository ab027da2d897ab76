/*
 * Spreads calls over threads in two ways. For a known count, the threads draw indices from a
 * shared atomic counter until it runs out or a call throws, the calling thread drawing along with
 * them. For a queue, give() numbers an item and wakes a thread, serve() takes it, and doItem()
 * records the outcome that waitFor() reads, with one mutex guarding the lists they share.
 */
#include "platform/threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

size_t machineCores() {
#if defined(__linux__)
    // The cores this process may run on (taskset, a container's share), not all the machine has.
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<size_t>(CPU_COUNT(&cores));
    }
#endif
    // hardware_concurrency() may answer 0 when the number is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

void runOnThreads(size_t threads, const std::function<void()>& work) {
    std::vector<std::thread> helpers;
    try {
        // Counts from 1 because this thread is one of them: 4 starts three helpers, 0 or 1 none.
        for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No further thread to be had: those that started, and this one, do everything.
    }
    work();
    for (std::thread& helper : helpers) helper.join();
}

void forEachIndex(size_t count, size_t threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> errors(count);
    runOnThreads(std::min(threads, count), [&] {
        for (size_t i; !failed.load() && (i = next.fetch_add(1)) < count;) {
            try {
                work(i);
            } catch (...) {
                // Each index has its own slot, so no lock is needed; the joins come before the
                // slots are read.
                errors[i] = std::current_exception();
                failed.store(true);
            }
        }
    });
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

WorkQueue::WorkQueue(size_t threads, std::function<void(size_t item)> work)
    : work_(std::move(work)) {
    try {
        for (size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: give() does the work here then.
    }
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    more_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkQueue::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        more_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
        // Closing alone does not end a thread: the queue is emptied first.
        if (waiting_.empty()) return;  // closing, and nothing left to do
        const size_t item = waiting_.front();
        waiting_.pop_front();
        doItem(item, lock);
    }
}

// Called with `lock` held and returns with it held; in between, other threads can take items and
// give() can add them.
void WorkQueue::doItem(size_t item, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::exception_ptr error;
    try {
        work_(item);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    errors_[item] = error;
    done_[item] = 1;
    // Waiters for different items share this condition, so all must wake and check their own.
    finished_.notify_all();
}

size_t WorkQueue::give() {
    std::unique_lock<std::mutex> lock(mutex_);
    const size_t item = done_.size();
    done_.push_back(0);
    errors_.emplace_back();
    if (threads_.empty()) {
        // An exception is kept for waitFor() here too, not thrown from give().
        doItem(item, lock);
        return item;
    }
    waiting_.push_back(item);
    lock.unlock();
    more_.notify_one();
    return item;
}

void WorkQueue::waitFor(size_t item) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_[item] != 0; });
    if (errors_[item]) std::rethrow_exception(errors_[item]);
}
