#include "core/adb/DeviceListing.h"

namespace tapdeck {

namespace {

// A serial is offered only when it reaches adb and the clipboard byte for
// byte as adb listed it: not empty, no NUL (which would cut it short on a
// command line) and text in the narrow encoding that encodes back to the
// same bytes.
std::optional<Text> offeredSerial(std::string_view line, const NarrowEncoding& encoding) {
    const auto bytes = readySerialBytes(line);
    if (!bytes || bytes->empty() || bytes->find('\0') != std::string_view::npos)
        return std::nullopt;
    auto text = encoding.decode(*bytes);
    if (!text)
        return std::nullopt;
    const auto back = encoding.encode(*text);
    if (!back || *back != *bytes)
        return std::nullopt;
    return text;
}

// A serial's bytes as the user can read them: printable ASCII as it is,
// every other byte as \xHH, so that nothing adb lists goes unseen.
Text escapedBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F && value != '\\') {
            text += byte;
        } else {
            text += "\\x";
            text += kHex[value >> 4];
            text += kHex[value & 0xF];
        }
    }
    return fromAscii(text);
}

} // namespace

std::string_view listingField(std::string_view line, int index) {
    std::size_t start = 0;
    for (int field = 0; field < index; ++field) {
        const std::size_t next = line.find('\t', start);
        if (next == std::string_view::npos)
            return {};
        start = next + 1;
    }
    const std::size_t end = line.find('\t', start);
    return line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
}

std::optional<std::string_view> readySerialBytes(std::string_view line) {
    if (listingField(line, 1) != "device")
        return std::nullopt;
    return listingField(line, 0);
}

DeviceListing parseDeviceListing(std::string_view bytes, const NarrowEncoding& encoding) {
    DeviceListing listing;
    const auto take = [&](std::string_view line) {
        if (!listing.recognised) {
            // Older adb ends the head line with a blank.
            while (!line.empty() && line.back() == ' ')
                line.remove_suffix(1);
            listing.recognised = line == kListingHead;
            return;
        }
        if (auto serial = offeredSerial(line, encoding)) {
            listing.serials.push_back(std::move(*serial));
            return;
        }
        const std::string_view serial = listingField(line, 0);
        const std::string_view state = listingField(line, 1);
        if (state == "device") {
            // Ready, but under a serial that cannot reach adb as listed
            // (empty, or not text): told with the others, never dropped.
            listing.notReady.push_back({escapedBytes(serial), u"device"});
            return;
        }
        if (serial.empty() || state.empty())
            return;
        listing.notReady.push_back({encoding.decode(serial).value_or(decodeUtf8Lossy(serial)),
                                    encoding.decode(state).value_or(decodeUtf8Lossy(state))});
    };
    ListingLineSplitter lines;
    lines.feed(bytes, take);
    lines.finish(take);
    return listing;
}

} // namespace tapdeck
