#pragma once
// adb's device listing: a head line, then one line per instance,
// "serial<TAB>state[<TAB>...]". Only instances in the state "device" are
// offered.

#include "core/text/NarrowEncoding.h"
#include "core/text/Text.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tapdeck {

// Field index of a line whose fields are separated by TAB; empty when the
// line has fewer fields.
[[nodiscard]] std::string_view listingField(std::string_view line, int index);

// The serial's bytes of a line whose state is exactly "device".
[[nodiscard]] std::optional<std::string_view> readySerialBytes(std::string_view line);

// Splits bytes into lines: LF ends a line, a CR just before it is dropped,
// and a last line without LF still counts. Hands each line to take.
class ListingLineSplitter {
public:
    template <typename Take> void feed(std::string_view bytes, Take&& take);
    template <typename Take> void finish(Take&& take);

private:
    std::string m_partial;
};

// The head line adb writes before the instances. Anything before it (adb's
// notes on starting its server) is not part of the listing.
inline constexpr std::string_view kListingHead = "List of devices attached";

// An instance that adb knows but that is not ready: "offline",
// "unauthorized", "no permissions (...)", and so on.
struct NotReadyInstance {
    Text serial;
    Text state;

    friend bool operator==(const NotReadyInstance&, const NotReadyInstance&) = default;
};

struct DeviceListing {
    std::vector<Text> serials;              // in listing order
    std::vector<NotReadyInstance> notReady; // in listing order
    // False when the bytes hold no head line: not a listing at all (nothing,
    // another encoding, some other text).
    bool recognised = false;
};

// Collects the serials of ready instances from adb's listing output,
// decoded from the narrow encoding.
[[nodiscard]] DeviceListing parseDeviceListing(std::string_view bytes,
                                               const NarrowEncoding& encoding);

template <typename Take> void ListingLineSplitter::feed(std::string_view bytes, Take&& take) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            m_partial.append(bytes);
            return;
        }
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        if (!m_partial.empty()) {
            m_partial.append(line);
            line = m_partial;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        take(line);
        m_partial.clear();
    }
}

template <typename Take> void ListingLineSplitter::finish(Take&& take) {
    if (!m_partial.empty())
        take(std::string_view(m_partial));
    m_partial.clear();
}

} // namespace tapdeck
