#include "core/live/RawFrame.h"

#include <cstddef>

namespace tapdeck {

namespace {

constexpr std::size_t kShortHeader = 12;
constexpr std::size_t kLongHeader = 16; // with the colour space

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::optional<std::uint64_t> bytesPerPixel(std::uint32_t format) {
    switch (format) {
    case 1:
    case 2:
    case 5:
        return 4;
    case 3:
        return 3;
    case 4:
        return 2;
    default:
        return std::nullopt;
    }
}

// Each loop reads its bytes one by one, so that it depends on neither the
// host's byte order nor the rows' alignment. One loop per format, with no
// branch inside: a live stream converts millions of pixels a second.
template <typename Convert>
void convertEach(const unsigned char* in, std::size_t stride, std::uint32_t* out, std::size_t count,
                 Convert convert) {
    for (std::size_t i = 0; i < count; ++i, in += stride)
        out[i] = convert(in);
}

} // namespace

RawFrameRead readRawFrame(std::string_view bytes) {
    if (bytes.size() < kShortHeader)
        return {std::nullopt, RawFrameProblem::TooShort};
    const std::uint32_t width = littleEndian32(bytes, 0);
    const std::uint32_t height = littleEndian32(bytes, 4);
    const std::uint32_t format = littleEndian32(bytes, 8);
    const std::optional<std::uint64_t> pixelBytes = bytesPerPixel(format);
    if (!pixelBytes)
        return {std::nullopt, RawFrameProblem::UnknownFormat};
    // Held under 2^31 before they become ints; decodableImageSize then keeps
    // the product small enough that nothing below can overflow.
    constexpr std::uint32_t kIntLimit = 0x7FFFFFFF;
    if (width > kIntLimit || height > kIntLimit)
        return {std::nullopt, RawFrameProblem::BadSize};
    const PixelSize size{static_cast<int>(width), static_cast<int>(height)};
    if (!decodableImageSize(size))
        return {std::nullopt, RawFrameProblem::BadSize};
    const std::uint64_t rowsLength = std::uint64_t{width} * height * *pixelBytes;
    if (bytes.size() < rowsLength)
        return {std::nullopt, RawFrameProblem::WrongLength};
    const std::uint64_t headerLength = bytes.size() - rowsLength;
    if (headerLength != kShortHeader && headerLength != kLongHeader)
        return {std::nullopt, RawFrameProblem::WrongLength};
    return {RawFrame{size, static_cast<RawPixelFormat>(format),
                     bytes.substr(static_cast<std::size_t>(headerLength))},
            RawFrameProblem::None};
}

void convertRawFrame(const RawFrame& frame, std::vector<std::uint32_t>& pixels) {
    const std::size_t count =
        static_cast<std::size_t>(frame.size.width) * static_cast<std::size_t>(frame.size.height);
    if (pixels.size() != count)
        pixels.resize(count);
    const auto* in = reinterpret_cast<const unsigned char*>(frame.rows.data());
    std::uint32_t* out = pixels.data();
    constexpr std::uint32_t kOpaque = 0xFF000000u;
    switch (frame.format) {
    case RawPixelFormat::Rgba8888:
    case RawPixelFormat::Rgbx8888:
        convertEach(in, 4, out, count, [](const unsigned char* p) {
            return kOpaque | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        });
        break;
    case RawPixelFormat::Bgra8888:
        convertEach(in, 4, out, count, [](const unsigned char* p) {
            return kOpaque | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        });
        break;
    case RawPixelFormat::Rgb888:
        convertEach(in, 3, out, count, [](const unsigned char* p) {
            return kOpaque | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        });
        break;
    case RawPixelFormat::Rgb565:
        // Each channel's top bits repeated into its low ones, so that full
        // intensity stays full (0x1F becomes 0xFF, not 0xF8).
        convertEach(in, 2, out, count, [](const unsigned char* p) {
            const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
            const std::uint32_t r = v >> 11;
            const std::uint32_t g = (v >> 5) & 0x3F;
            const std::uint32_t b = v & 0x1F;
            return kOpaque | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 |
                   ((b << 3) | (b >> 2));
        });
        break;
    }
}

bool startsAsPng(std::string_view bytes) {
    return bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8));
}

} // namespace tapdeck
