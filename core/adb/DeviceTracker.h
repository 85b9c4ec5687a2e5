#pragma once
// Keeps up with adb's server's device list: on a thread of its own it asks
// the server for host:track-devices and hands each list that differs from
// the one before to the window's thread. It runs until the connection ends,
// fails or carries bytes that are no list of adb's, and then rests until it
// is started again.

#include "core/adb/ServerAddress.h"
#include "core/ports/ServerSocket.h"
#include "core/ports/WindowPost.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

namespace tapdeck {

// How long connecting and sending the request may take, and how long a wait
// for the next list goes before it looks whether to stop: together they bound
// how long stopping takes.
inline constexpr std::chrono::milliseconds kTrackerConnectLimit{150};
inline constexpr std::chrono::milliseconds kTrackerWaitSlice{50};

struct DeviceTrackerParts {
    ServerSockets& sockets;
    WindowPost& window;
    AdbServerAddress server;
};

class DeviceTracker {
public:
    // The server's list as it sends it, "serial<TAB>state" lines; run on the
    // window's thread. When that thread falls behind, only the newest list
    // waiting is handed over.
    using ListArrived = std::function<void(std::string serverList)>;

    DeviceTracker(DeviceTrackerParts parts, ListArrived onList);
    // Stops the thread and waits for it, which takes about
    // kTrackerConnectLimit at most; a list not yet handed over is dropped.
    ~DeviceTracker();
    DeviceTracker(const DeviceTracker&) = delete;
    DeviceTracker& operator=(const DeviceTracker&) = delete;

    // On the window's thread: connects and follows the list, unless that
    // runs already. The first list of every connection is handed over.
    void start();

private:
    struct Mailbox;

    void track(const std::stop_token& stop);
    // From the thread: list waits in the mailbox, and the window's thread is
    // woken unless a wake is under way.
    void hand(std::string list);

    ServerSockets& m_sockets;
    WindowPost& m_window;
    const AdbServerAddress m_server;
    const std::shared_ptr<Mailbox> m_mailbox;
    std::atomic<bool> m_ended{true};
    // Last: stopped and joined before anything it uses goes.
    std::jthread m_thread;
};

} // namespace tapdeck
