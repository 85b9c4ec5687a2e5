#include "core/adb/server/DeviceTracking.h"

#include "core/adb/DeviceListing.h"
#include "core/adb/server/ServerRequests.h"

namespace tapdeck::adbserver {

std::string devicesOutput(std::string_view serverList) {
    return std::string(kListingHead) + "\n" + std::string(serverList) + "\n";
}

std::vector<std::string> TrackedLists::feed(std::string_view bytes) {
    std::vector<std::string> lists;
    if (m_broken)
        return lists;
    m_buffer += bytes;
    std::size_t at = 0;
    while (m_buffer.size() - at >= 4) {
        const auto length = hex4(std::string_view(m_buffer).substr(at, 4));
        if (!length) {
            m_broken = true;
            m_buffer.clear();
            return {};
        }
        if (m_buffer.size() - at - 4 < *length)
            break;
        lists.push_back(m_buffer.substr(at + 4, *length));
        at += 4 + std::size_t(*length);
    }
    m_buffer.erase(0, at);
    return lists;
}

} // namespace tapdeck::adbserver
