// The threads behind a broadcast: every task runs at once with the others,
// and the threads of one broadcast carry the next.

#include "core/adb/WorkerThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tapdeck {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// count tasks that each wait, up to a shared deadline, for all of them to
// have started: tasks run one after another would never all meet.
std::size_t tasksThatMet(WorkerThreads& workers, std::size_t count) {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t started = 0;
    std::size_t met = 0;
    std::size_t ended = 0;
    const Clock::time_point deadline = Clock::now() + 10s;
    for (std::size_t i = 0; i < count; ++i)
        workers.run([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            if (changed.wait_until(lock, deadline, [&] { return started == count; }))
                ++met;
            ++ended;
            changed.notify_all();
        });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ended == count; });
    return met;
}

bool becameIdle(const WorkerThreads& workers, std::size_t count) {
    const Clock::time_point deadline = Clock::now() + 10s;
    while (workers.idleThreads() != count) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(WorkerThreads, RunsEveryTaskAtOnceAndKeepsTheThreadsForTheNext) {
    WorkerThreads workers;
    EXPECT_EQ(tasksThatMet(workers, 24), 24u);
    ASSERT_TRUE(becameIdle(workers, 24));
    EXPECT_EQ(workers.threadCount(), 24u);

    // Fewer, then more than there are threads: only the lacking ones are made.
    EXPECT_EQ(tasksThatMet(workers, 8), 8u);
    ASSERT_TRUE(becameIdle(workers, 24));
    EXPECT_EQ(workers.threadCount(), 24u);
    EXPECT_EQ(tasksThatMet(workers, 30), 30u);
    EXPECT_EQ(workers.threadCount(), 30u);
}

TEST(WorkerThreads, ATaskMayHandOverMoreAndWaitForThem) {
    WorkerThreads workers;
    std::mutex mutex;
    std::condition_variable changed;
    int innerDone = 0;
    bool outerDone = false;
    workers.run([&] {
        for (int i = 0; i < 4; ++i)
            workers.run([&] {
                const std::scoped_lock lock(mutex);
                ++innerDone;
                changed.notify_all();
            });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return innerDone == 4; });
        outerDone = true;
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return outerDone; }));
}

} // namespace
} // namespace tapdeck
