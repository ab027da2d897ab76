// Work spread over the machine's cores: the one place that starts threads for a job and waits
// for them.
#pragma once

#include <cstddef>
#include <functional>

// The cores the machine offers this process, at least one.
size_t machineCores();

// Runs `work` on `threads` threads at once, this one among them, and returns when every one has
// returned. When the system gives no further thread, those that started do the work.
void runOnThreads(size_t threads, const std::function<void()>& work);

// Calls work(0) ... work(count - 1), each once, on up to `threads` threads, and returns when all
// are done. An exception thrown by a call is rethrown here once all have ended (the one of the
// lowest index); the calls not yet begun by then are not made.
void forEachIndex(size_t count, size_t threads, const std::function<void(size_t)>& work);
