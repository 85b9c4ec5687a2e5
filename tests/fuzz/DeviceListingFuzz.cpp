// Feeds arbitrary result.txt contents, cut into arbitrary pieces, through the
// listing's line splitter and parser, checking what the device list relies on.

#include "core/adb/DeviceListing.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the piece size, as a file's reads would.
    const size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const tapdeck::Utf8Encoding encoding;

    size_t consumed = 0;
    size_t lines = 0;
    const auto check = [&](std::string_view line) {
        ++lines;
        consumed += line.size();
        if (line.find('\n') != std::string_view::npos)
            std::abort(); // a line never holds its line end
        if (const auto serial = tapdeck::readySerialBytes(line)) {
            if (serial->find('\t') != std::string_view::npos)
                std::abort(); // a serial is one field
            if (line.substr(serial->size()).substr(0, 7) != "\tdevice")
                std::abort(); // only ready devices are listed
        }
    };
    tapdeck::ListingLineSplitter splitter;
    for (size_t at = 0; at < bytes.size(); at += piece)
        splitter.feed(bytes.substr(at, piece), check);
    splitter.finish(check);
    if (consumed > bytes.size())
        std::abort(); // lines never invent bytes

    // Pieces or one piece: the same serials, each one that reaches adb and the
    // clipboard unchanged.
    const auto serials = tapdeck::parseDeviceListing(bytes, encoding).serials;
    if (serials.size() > lines)
        std::abort();
    for (const auto& serial : serials) {
        const auto back = encoding.encode(serial);
        if (serial.empty() || !back || back->find('\0') != std::string::npos ||
            bytes.find(*back + "\tdevice") == std::string_view::npos)
            std::abort();
    }
    return 0;
}
