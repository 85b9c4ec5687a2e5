#include "core/adb/ChannelDeviceWatch.h"

#include <utility>

namespace tapdeck {

ChannelDeviceWatch::ChannelDeviceWatch(const AdbRequestRunner& runner, DeviceTrackerParts parts)
    : m_runner(runner), m_tracker(std::move(parts), [this](std::string list) {
          if (m_deliver)
              m_deliver(std::move(list));
      }) {}

void ChannelDeviceWatch::deliverTo(DeviceTracker::ListArrived onList) {
    m_deliver = std::move(onList);
}

void ChannelDeviceWatch::keepWatching() {
    if (m_runner.channelInUse())
        m_tracker.start();
}

} // namespace tapdeck
