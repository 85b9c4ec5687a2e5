// The live view's raw frames: which bytes make one, and the pixels they give.

#include "core/live/RawFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tapdeck {
namespace {

void appendLittleEndian32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A frame's header, with the colour space on newer devices, then rows.
std::string frameBytes(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                       bool colourSpace, const std::string& rows) {
    std::string bytes;
    appendLittleEndian32(bytes, width);
    appendLittleEndian32(bytes, height);
    appendLittleEndian32(bytes, format);
    if (colourSpace)
        appendLittleEndian32(bytes, 1);
    return bytes + rows;
}

std::vector<std::uint32_t> converted(const std::string& bytes) {
    const RawFrameRead read = readRawFrame(bytes);
    EXPECT_EQ(read.problem, RawFrameProblem::None);
    std::vector<std::uint32_t> pixels;
    if (read.frame)
        convertRawFrame(*read.frame, pixels);
    return pixels;
}

// Three pixels, red, green and a grey with every channel distinct, in each
// format's own byte order; the alpha or padding byte is never 0xFF so that a
// kept alpha would show.
TEST(RawFrame, EachFormatGivesOpaqueRgbPixels) {
    const std::vector<std::uint32_t> expected{0xFFFF0000u, 0xFF00FF00u, 0xFF123456u};
    struct Case {
        const char* name;
        RawPixelFormat format;
        std::string rows;
    };
    const Case cases[] = {
        {"RGBA", RawPixelFormat::Rgba8888,
         std::string("\xFF\x00\x00\x80\x00\xFF\x00\x00\x12\x34\x56\x7F", 12)},
        {"RGBX", RawPixelFormat::Rgbx8888,
         std::string("\xFF\x00\x00\x00\x00\xFF\x00\x11\x12\x34\x56\x22", 12)},
        {"RGB", RawPixelFormat::Rgb888, std::string("\xFF\x00\x00\x00\xFF\x00\x12\x34\x56", 9)},
        {"BGRA", RawPixelFormat::Bgra8888,
         std::string("\x00\x00\xFF\x80\x00\xFF\x00\x00\x56\x34\x12\x7F", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool colourSpace : {false, true}) {
            SCOPED_TRACE(colourSpace ? "16-byte header" : "12-byte header");
            const std::string bytes =
                frameBytes(3, 1, static_cast<std::uint32_t>(c.format), colourSpace, c.rows);
            const RawFrameRead read = readRawFrame(bytes);
            ASSERT_TRUE(read.frame);
            EXPECT_EQ(read.frame->size, (PixelSize{3, 1}));
            EXPECT_EQ(read.frame->format, c.format);
            EXPECT_EQ(read.frame->rows, c.rows);
            EXPECT_EQ(converted(bytes), expected);
        }
    }
}

// 5-6-5 bits widened so that none and full stay none and full, and the rest
// spread evenly between.
TEST(RawFrame, Rgb565ChannelsWidenToTheFullRange) {
    struct Case {
        const char* name;
        std::uint16_t pixel;
        std::uint32_t rgb;
    };
    const Case cases[] = {
        {"black", 0x0000, 0xFF000000u},     {"white", 0xFFFF, 0xFFFFFFFFu},
        {"full blue", 0x001F, 0xFF0000FFu}, {"full green", 0x07E0, 0xFF00FF00u},
        {"full red", 0xF800, 0xFFFF0000u},  {"lowest of each", 0x0821, 0xFF080408u},
        {"mid grey", 0x8410, 0xFF848284u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Low byte first: swapped bytes would turn blue into green and red.
        const std::string rows{static_cast<char>(c.pixel & 0xFF), static_cast<char>(c.pixel >> 8)};
        EXPECT_EQ(converted(frameBytes(1, 1, 4, false, rows)), std::vector<std::uint32_t>{c.rgb});
    }
}

// Rows stay in order and packed, top row first.
TEST(RawFrame, RowsArePackedTopDown) {
    const std::string rows("\x01\x00\x00\x02\x00\x00\x03\x00\x00\x04\x00\x00", 12);
    EXPECT_EQ(converted(frameBytes(2, 2, 3, true, rows)),
              (std::vector<std::uint32_t>{0xFF010000u, 0xFF020000u, 0xFF030000u, 0xFF040000u}));
}

// The caller's buffer is kept while the size stays, and follows it when it
// changes.
TEST(RawFrame, BufferIsReusedAcrossFramesOfOneSize) {
    std::vector<std::uint32_t> pixels;
    const std::string first = frameBytes(2, 1, 1, false, std::string(8, '\x10'));
    const std::string second = frameBytes(2, 1, 5, false, std::string(8, '\x20'));
    convertRawFrame(*readRawFrame(first).frame, pixels);
    const std::uint32_t* const storage = pixels.data();
    convertRawFrame(*readRawFrame(second).frame, pixels);
    EXPECT_EQ(pixels.data(), storage);
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0xFF202020u, 0xFF202020u}));

    convertRawFrame(*readRawFrame(frameBytes(1, 1, 4, false, "\xFF\xFF")).frame, pixels);
    EXPECT_EQ(pixels, std::vector<std::uint32_t>{0xFFFFFFFFu});
}

TEST(RawFrame, OnlyOneWholeFrameOfAKnownFormatAndSizeIsRead) {
    const std::string fourPixels(16, '\x7F');
    struct Case {
        const char* name;
        std::string bytes;
        RawFrameProblem problem;
    };
    const Case cases[] = {
        {"nothing", "", RawFrameProblem::TooShort},
        {"half a header", std::string(8, '\x01'), RawFrameProblem::TooShort},
        {"format 0", frameBytes(2, 2, 0, false, fourPixels), RawFrameProblem::UnknownFormat},
        {"format 6", frameBytes(2, 2, 6, false, fourPixels), RawFrameProblem::UnknownFormat},
        {"format far out", frameBytes(2, 2, 0x01000001, false, fourPixels),
         RawFrameProblem::UnknownFormat},
        {"zero width", frameBytes(0, 2, 1, false, ""), RawFrameProblem::BadSize},
        {"zero height", frameBytes(2, 0, 1, true, ""), RawFrameProblem::BadSize},
        {"wider than any screen", frameBytes(20001, 1, 1, false, std::string(80004, '\0')),
         RawFrameProblem::BadSize},
        {"too many pixels", frameBytes(10000, 10000, 2, false, ""), RawFrameProblem::BadSize},
        // Products that wrap around in 32 or 64 bits to a small length.
        {"width times height wraps 32 bits", frameBytes(0x10000, 0x10000, 1, false, fourPixels),
         RawFrameProblem::BadSize},
        {"sides past int", frameBytes(0x80000001, 2, 1, false, fourPixels),
         RawFrameProblem::BadSize},
        {"all ones", frameBytes(0xFFFFFFFF, 0xFFFFFFFF, 1, false, fourPixels),
         RawFrameProblem::BadSize},
        {"rows cut short", frameBytes(2, 2, 1, false, fourPixels.substr(1)),
         RawFrameProblem::WrongLength},
        {"no rows", frameBytes(2, 2, 1, true, ""), RawFrameProblem::WrongLength},
        {"a byte after the rows", frameBytes(2, 2, 1, false, fourPixels + "x"),
         RawFrameProblem::WrongLength},
        {"a byte after a long header's rows", frameBytes(2, 2, 1, true, fourPixels + "x"),
         RawFrameProblem::WrongLength},
        {"a second frame after the first",
         frameBytes(2, 2, 1, true, fourPixels) + frameBytes(2, 2, 1, true, fourPixels),
         RawFrameProblem::WrongLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawFrameRead read = readRawFrame(c.bytes);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_FALSE(read.frame);
    }
}

// The header's length is read from the stream's: with 16 bytes beside the
// rows the colour space is skipped, and the rows are the last bytes.
TEST(RawFrame, HeaderLengthFollowsFromTheStreamLength) {
    // 1x1 RGBA: the short form's rows are 4 bytes at offset 12, the long
    // form's at offset 16. A long stream read with the short header would
    // take the colour space for the pixel.
    const std::string shortForm = frameBytes(1, 1, 1, false, "\x0A\x0B\x0C\x0D");
    std::string longForm = frameBytes(1, 1, 1, false, "");
    appendLittleEndian32(longForm, 0x04030201);
    longForm += "\x0A\x0B\x0C\x0D";
    for (const std::string& bytes : {shortForm, longForm}) {
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(converted(bytes), std::vector<std::uint32_t>{0xFF0A0B0Cu});
    }
}

TEST(RawFrame, PngIsToldApartBySignature) {
    EXPECT_TRUE(startsAsPng(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
    EXPECT_FALSE(startsAsPng(std::string("\x89PNG\r\n\x1a", 7)));
    EXPECT_FALSE(startsAsPng(std::string("\x89PNG\n\x1a\n\0", 8)));
    EXPECT_FALSE(startsAsPng(frameBytes(1, 1, 1, false, "\x89PNG")));
}

} // namespace
} // namespace tapdeck
