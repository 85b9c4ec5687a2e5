#include "core/adb/DeviceTracker.h"

#include "core/adb/server/DeviceTracking.h"
#include "core/adb/server/ServerRequests.h"
#include "core/adb/server/ServiceExchange.h"

#include <array>
#include <mutex>
#include <optional>
#include <utility>

namespace tapdeck {

namespace {

using Clock = std::chrono::steady_clock;

// What one receive takes at most. With a list's four hex digits of length,
// no more than this and one whole list are ever held.
constexpr std::size_t kReadBytes = 4096;

} // namespace

// What passes from the thread to the window's thread: the newest list not
// yet handed over. Work posted to the window reaches it only while the
// tracker lives.
struct DeviceTracker::Mailbox {
    explicit Mailbox(ListArrived arrived) : onList(std::move(arrived)) {}

    std::mutex mutex;
    std::optional<std::string> waiting;
    // Called on the window's thread only.
    const ListArrived onList;
};

DeviceTracker::DeviceTracker(DeviceTrackerParts parts, ListArrived onList)
    : m_sockets(parts.sockets), m_window(parts.window), m_server(std::move(parts.server)),
      m_mailbox(std::make_shared<Mailbox>(std::move(onList))) {}

DeviceTracker::~DeviceTracker() {
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

void DeviceTracker::start() {
    if (m_thread.joinable()) {
        if (!m_ended.load())
            return;
        // It has ended already: the join returns at once.
        m_thread.join();
    }
    m_ended.store(false);
    m_thread = std::jthread([this](const std::stop_token& stop) {
        track(stop);
        m_ended.store(true);
    });
}

void DeviceTracker::hand(std::string list) {
    bool wake = false;
    {
        const std::scoped_lock lock(m_mailbox->mutex);
        wake = !m_mailbox->waiting.has_value();
        m_mailbox->waiting = std::move(list);
    }
    if (!wake)
        return;
    m_window.post([weak = std::weak_ptr<Mailbox>(m_mailbox)] {
        const std::shared_ptr<Mailbox> mailbox = weak.lock();
        if (!mailbox)
            return;
        std::optional<std::string> list;
        {
            const std::scoped_lock lock(mailbox->mutex);
            list.swap(mailbox->waiting);
        }
        if (list && mailbox->onList)
            mailbox->onList(std::move(*list));
    });
}

void DeviceTracker::track(const std::stop_token& stop) {
    const auto soon = [] { return Clock::now() + kTrackerConnectLimit; };
    const Connected connected = m_sockets.connect(m_server.host, m_server.port, soon());
    if (connected.status != SocketStatus::Done || !connected.connection)
        return;
    ServerConnection& connection = *connected.connection;

    adbserver::TrackedLists lists;
    std::optional<std::string> last;
    adbserver::ServiceExchange exchange(
        {{}, adbserver::trackDevicesRequest(), adbserver::Answer::Stream},
        [&](std::string_view bytes) {
            for (std::string& list : lists.feed(bytes)) {
                if (list == last)
                    continue;
                last = list;
                hand(std::move(list));
            }
            return !lists.broken();
        });
    if (connection.send(exchange.takeOutgoing(), soon()) != SocketStatus::Done)
        return;

    std::array<char, kReadBytes> buffer{};
    while (!stop.stop_requested() && !exchange.finished()) {
        const Received received = connection.receive(buffer, Clock::now() + kTrackerWaitSlice);
        switch (received.status) {
        case SocketStatus::Done:
            exchange.receive(std::string_view(buffer.data(), received.size));
            break;
        case SocketStatus::TimedOut:
            break;
        case SocketStatus::Ended:
        case SocketStatus::Failed:
            return;
        }
    }
}

} // namespace tapdeck
