#pragma once
// Threads kept for the next piece of work once one ends. A broadcast to
// many instances wants a thread per instance; making and unmaking that
// many threads costs more of the processor than the requests themselves.
// A task never waits for another: with no idle thread, a new one is made.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tapdeck {

// Waits for a number of tasks to end. (std::latch can miss its wake-up where
// the standard library has no futex, as with mingw-w64.)
class Countdown {
public:
    explicit Countdown(std::size_t count) : m_left(count) {}

    void countDown();
    void wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::size_t m_left;
};

class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    // Waits for the tasks handed over to end, then for the threads.
    ~WorkerThreads();

    // Starts task on an idle thread, or on a new one; where no thread can
    // be made, runs it on the caller's before returning.
    void run(std::function<void()> task);

    // Threads made so far, busy or idle; those waiting for work.
    [[nodiscard]] std::size_t threadCount() const;
    [[nodiscard]] std::size_t idleThreads() const;

private:
    void serve(const std::stop_token& stop);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_woken;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_idle = 0;
    std::vector<std::jthread> m_threads;
};

} // namespace tapdeck
