// Work spread over threads: every item done once, what one throws brought back to the caller.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(Threads, EachIndexIsWorkedOnceAndTheLowestFailureIsRethrown) {
    for (size_t threads : {size_t{1}, size_t{4}, size_t{64}}) {
        std::vector<std::atomic<int>> calls(100);
        forEachIndex(calls.size(), threads, [&](size_t i) { ++calls[i]; });
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    }
    try {
        forEachIndex(8, 1, [](size_t i) {
            if (i == 3 || i == 5) throw std::runtime_error(std::to_string(i));
        });
        FAIL() << "nothing was rethrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "3");
    }
}

TEST(Threads, AWorkQueueDoesEveryItemItIsGivenAndRethrowsWhereItIsWaitedFor) {
    for (size_t threads : {size_t{0}, size_t{1}, size_t{4}}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::vector<std::atomic<int>> calls(50);
        {
            WorkQueue queue(threads, [&](size_t item) {
                ++calls[item];
                if (item == 7) throw std::runtime_error("seven");
            });
            for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(queue.give(), i);
            for (size_t i = 0; i < 7; ++i) queue.waitFor(i);
            EXPECT_THROW(queue.waitFor(7), std::runtime_error);
            queue.waitFor(8);  // what one item throws is its own
        }                      // the rest is done before the queue is gone
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    }
}

}  // namespace
