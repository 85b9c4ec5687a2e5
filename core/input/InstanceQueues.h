#pragma once
// Work for each instance in the order it was handed over, on a thread of that
// instance's own: a slow or gone instance holds up no other, and the window
// thread that hands the work over never waits for it.

#include "core/text/Text.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tapdeck {

class InstanceQueues {
public:
    // Runs on the instance's thread; the token is raised when the queues go
    // or drop their work, so long waits inside end early.
    using Work = std::function<void(std::stop_token)>;

    InstanceQueues() = default;
    InstanceQueues(const InstanceQueues&) = delete;
    InstanceQueues& operator=(const InstanceQueues&) = delete;
    // Work not started is dropped; work under way is told to stop and
    // waited for.
    ~InstanceQueues();

    // From any thread.
    void add(const Text& serial, Work work);
    // Drops the work not started on every instance and tells the work under
    // way to stop; later work runs as usual.
    void dropAll();

private:
    struct Lane {
        std::deque<Work> waiting;
        std::stop_source current; // the stop of the work under way
        std::jthread thread;
    };

    void serve(Lane& lane, std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    // Lanes are never removed before the queues go, so a thread's lane
    // stays put.
    std::map<Text, std::unique_ptr<Lane>> m_lanes;
};

} // namespace tapdeck
