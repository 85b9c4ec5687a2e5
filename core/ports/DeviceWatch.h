#pragma once
// Keeping the device list current between refreshes, where the way the
// listing went can tell of changes: adb's server, asked over the channel,
// says whenever an instance comes or goes; adb processes say nothing.

namespace tapdeck {

class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
    // After a listing that ran, on the window's thread: from now on the
    // list follows the instances as they come and go, if the listing went
    // a way that can tell of that.
    virtual void keepWatching() = 0;
};

// The list changes at refreshes only.
class NoDeviceWatch final : public DeviceWatch {
public:
    void keepWatching() override {}
};

} // namespace tapdeck
