/*
 * Runs work in a separate lane for each serial. A lane holds a queue and a jthread, and both are
 * made on the serial's first add. All lanes share one mutex and one condition variable, so add
 * wakes every thread, and each thread waits for its own queue. serve runs one work at a time
 * without the lock, with a stop source of its own. dropAll and the destructor clear the queues and
 * raise that stop.
 */
#include "core/input/InstanceQueues.h"

namespace tapdeck {

InstanceQueues::~InstanceQueues() {
    {
        // Stops are raised under the lock, so no thread can take new work in between.
        const std::scoped_lock lock(m_mutex);
        for (auto& [serial, lane] : m_lanes) {
            lane->waiting.clear();
            lane->current.request_stop();
            lane->thread.request_stop();
        }
    }
    // Wakes each thread waiting in serve; with its stop raised and its queue empty, the wait
    // returns false.
    m_changed.notify_all();
    // Each lane's thread is joined as the map goes.
    for (auto& [serial, lane] : m_lanes)
        if (lane->thread.joinable())
            lane->thread.join();
}

void InstanceQueues::add(const Text& serial, Work work) {
    {
        const std::scoped_lock lock(m_mutex);
        // For a new serial, operator[] makes an empty pointer. The Lane lives on the heap and is
        // never removed, so the thread's reference to it stays valid.
        std::unique_ptr<Lane>& lane = m_lanes[serial];
        if (!lane) {
            lane = std::make_unique<Lane>();
            Lane& made = *lane;
            made.thread = std::jthread([this, &made](std::stop_token stop) { serve(made, stop); });
        }
        lane->waiting.push_back(std::move(work));
    }
    m_changed.notify_all();
}

void InstanceQueues::dropAll() {
    const std::scoped_lock lock(m_mutex);
    for (auto& [serial, lane] : m_lanes) {
        lane->waiting.clear();
        lane->current.request_stop();
    }
}

void InstanceQueues::serve(Lane& lane, std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (true) {
        // Returns false only once the thread's stop is raised while the queue is empty.
        if (!m_changed.wait(lock, stop, [&lane] { return !lane.waiting.empty(); }))
            return;
        Work work = std::move(lane.waiting.front());
        lane.waiting.pop_front();
        // Each work gets a fresh source, so a stop dropAll raised for earlier work does not stop
        // later work.
        lane.current = std::stop_source();
        const std::stop_token workStop = lane.current.get_token();
        // The lock is released while the work runs, so add and the other lanes are never held up
        // by it.
        lock.unlock();
        work(workStop);
        // The work's own copies go before the lock is taken again.
        work = nullptr;
        lock.lock();
    }
}

} // namespace tapdeck
