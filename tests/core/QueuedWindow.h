#pragma once
// The window's thread as a test drives it: work posted from any thread
// waits until the test runs it, on the test's own thread.

#include "core/ports/WindowPost.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tapdeck::fakes {

class QueuedWindow final : public WindowPost {
public:
    void post(std::function<void()> work) override {
        const std::scoped_lock lock(m_mutex);
        m_work.push_back(std::move(work));
        m_posted.notify_all();
    }

    // How much work waits.
    [[nodiscard]] std::size_t waiting() const {
        const std::scoped_lock lock(m_mutex);
        return m_work.size();
    }

    // Runs the oldest waiting work, once some has come; false when none
    // came within limit.
    bool runNext(std::chrono::milliseconds limit) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            if (!m_posted.wait_for(lock, limit, [this] { return !m_work.empty(); }))
                return false;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        work();
        return true;
    }

    // Runs all the work that waits now.
    void runWaiting() {
        while (waiting() > 0)
            (void)runNext(std::chrono::milliseconds(0));
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_work;
};

} // namespace tapdeck::fakes
