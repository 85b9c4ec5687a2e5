#include "core/adb/WorkerThreads.h"

#include <exception>
#include <memory>
#include <utility>

namespace tapdeck {

void Countdown::countDown() {
    // Told under the lock: the waiter cannot go, taking the condition
    // with it, before this call is done with it.
    const std::scoped_lock lock(m_mutex);
    if (m_left > 0 && --m_left == 0)
        m_ended.notify_all();
}

void Countdown::wait() {
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_left == 0; });
}

WorkerThreads::~WorkerThreads() {
    std::vector<std::jthread> threads;
    {
        const std::scoped_lock lock(m_mutex);
        threads = std::move(m_threads);
    }
    // Each thread ends once the queue is empty and its stop is asked.
    for (std::jthread& thread : threads)
        thread.request_stop();
}

void WorkerThreads::run(std::function<void()> task) {
    // Shared, so that the task is still here to run when no thread is made.
    const auto shared = std::make_shared<std::function<void()>>(std::move(task));
    {
        std::unique_lock lock(m_mutex);
        if (m_idle > m_tasks.size()) {
            m_tasks.push_back(std::move(*shared));
            lock.unlock();
            m_woken.notify_one();
            return;
        }
        try {
            m_threads.emplace_back([this, shared](const std::stop_token& stop) {
                // Let go of the first task's captures before waiting for more.
                std::function<void()>(std::move(*shared))();
                serve(stop);
            });
            return;
        } catch (const std::exception&) {
            // No thread to be had (std::system_error, std::bad_alloc).
        }
    }
    (*shared)();
}

std::size_t WorkerThreads::threadCount() const {
    const std::scoped_lock lock(m_mutex);
    return m_threads.size();
}

std::size_t WorkerThreads::idleThreads() const {
    const std::scoped_lock lock(m_mutex);
    return m_idle;
}

void WorkerThreads::serve(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken = m_woken.wait(lock, stop, [this] { return !m_tasks.empty(); });
        --m_idle;
        if (!woken)
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace tapdeck
