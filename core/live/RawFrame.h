#pragma once
// The live view's frames: what the device's screencap writes without -p (a
// small header and the screen's rows, uncompressed), checked and turned into
// the 32-bit pixels both window systems draw from.

#include "core/preview/PreviewGeometry.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tapdeck {

// The pixel formats screencap writes, by the number in its header.
enum class RawPixelFormat : std::uint32_t {
    Rgba8888 = 1,
    Rgbx8888 = 2,
    Rgb888 = 3,
    Rgb565 = 4, // 16 bits, little-endian: red in the top 5, blue in the low 5
    Bgra8888 = 5,
};

// Why bytes are no frame.
enum class RawFrameProblem {
    None,
    TooShort,      // not even a header
    UnknownFormat, // a pixel format number not listed above
    BadSize,       // a zero side, or a size no screen has (decodableImageSize)
    WrongLength,   // the rows are cut short, or bytes follow them
};

// A whole frame, its rows still in the bytes it was read from.
struct RawFrame {
    PixelSize size;
    RawPixelFormat format = RawPixelFormat::Rgba8888;
    std::string_view rows; // size.height rows of size.width pixels, packed
};

struct RawFrameRead {
    std::optional<RawFrame> frame; // set exactly when problem is None
    RawFrameProblem problem = RawFrameProblem::None;
};

// Reads one frame that takes all of bytes: width, height and format (each a
// little-endian 32-bit number), on newer devices a 4-byte colour space after
// them, then the rows. The header's length follows from the stream's: what is
// left beside the rows must be exactly 12 or 16 bytes. Nothing is allocated,
// and the size is checked before it is multiplied out.
[[nodiscard]] RawFrameRead readRawFrame(std::string_view bytes);

// The frame as 0xFFRRGGBB per pixel, rows packed top-down: what Qt's RGB32
// image and a top-down 32-bit DIB section hold (B, G, R, X in memory).
// pixels is the caller's and is kept from frame to frame: it is resized only
// when the frame's size changes, so a stream of frames allocates nothing.
// Alpha is dropped: a screen is opaque.
void convertRawFrame(const RawFrame& frame, std::vector<std::uint32_t>& pixels);

// Whether bytes start with PNG's signature: a device that sends PNG instead
// goes to the platform's image decoder.
[[nodiscard]] bool startsAsPng(std::string_view bytes);

} // namespace tapdeck
