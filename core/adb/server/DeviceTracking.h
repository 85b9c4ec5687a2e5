#pragma once
// adb's server's device lists as the program keeps them: host:devices' one
// list, turned into what "adb devices" prints for result.txt, and
// host:track-devices' stream of whole lists, one at every change.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tapdeck::adbserver {

// What "adb devices" prints for the server's list: the head line, the list's
// lines, and an empty line.
[[nodiscard]] std::string devicesOutput(std::string_view serverList);

// Splits host:track-devices' answer (after its OKAY) into whole lists.
class TrackedLists {
public:
    // The lists completed by bytes, oldest first; none once broken.
    [[nodiscard]] std::vector<std::string> feed(std::string_view bytes);
    // Bytes that are no list of adb's arrived; the connection is to be dropped.
    [[nodiscard]] bool broken() const { return m_broken; }

private:
    std::string m_buffer;
    bool m_broken = false;
};

} // namespace tapdeck::adbserver
