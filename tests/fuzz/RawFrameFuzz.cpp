// Feeds arbitrary bytes, as a hostile device might send for a live frame,
// through the frame reader and the pixel conversion: they must end, read
// nothing outside the bytes, allocate only for a size within the limits, and
// accept only a stream whose rows and header make up all of it.

#include "core/live/RawFrame.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tapdeck::RawFrameRead read = tapdeck::readRawFrame(bytes);
    if (read.frame.has_value() != (read.problem == tapdeck::RawFrameProblem::None))
        std::abort();
    if (!read.frame)
        return 0;
    const tapdeck::RawFrame& frame = *read.frame;
    if (!tapdeck::decodableImageSize(frame.size))
        std::abort();
    const std::size_t count = std::size_t(frame.size.width) * std::size_t(frame.size.height);
    const std::size_t pixelBytes = frame.format == tapdeck::RawPixelFormat::Rgb888   ? 3
                                   : frame.format == tapdeck::RawPixelFormat::Rgb565 ? 2
                                                                                     : 4;
    const std::size_t header = bytes.size() - frame.rows.size();
    if (frame.rows.size() != count * pixelBytes || (header != 12 && header != 16) ||
        frame.rows.data() != bytes.data() + header)
        std::abort();
    std::vector<std::uint32_t> pixels;
    tapdeck::convertRawFrame(frame, pixels);
    if (pixels.size() != count)
        std::abort();
    for (const std::uint32_t pixel : pixels)
        if ((pixel >> 24) != 0xFF)
            std::abort();
    return 0;
}
