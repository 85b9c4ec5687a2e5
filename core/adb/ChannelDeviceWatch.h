#pragma once
// The device list kept current by adb's server itself while the program's
// requests go to it over the channel: after such a listing the tracker
// follows the server's list. After a listing by adb processes nothing
// follows it, as the server in use may be about to change.

#include "core/adb/AdbRequestRunner.h"
#include "core/adb/DeviceTracker.h"
#include "core/ports/DeviceWatch.h"

namespace tapdeck {

class ChannelDeviceWatch final : public DeviceWatch {
public:
    ChannelDeviceWatch(const AdbRequestRunner& runner, DeviceTrackerParts parts);

    // Where the lists go, on the window's thread; set once whoever takes
    // them exists. Lists that come before are dropped.
    void deliverTo(DeviceTracker::ListArrived onList);

    void keepWatching() override;

private:
    const AdbRequestRunner& m_runner;
    DeviceTracker::ListArrived m_deliver;
    // Last: stopped before what it hands lists to goes.
    DeviceTracker m_tracker;
};

} // namespace tapdeck
