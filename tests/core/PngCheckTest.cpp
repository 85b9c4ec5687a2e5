// Which bytes a capture keeps: one whole PNG of a screen's size, nothing cut
// short, damaged or forged.

#include "core/capture/PngCheck.h"

#include "fixtures/PngBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace tapdeck {
namespace {

using fixtures::pngChunk;
using fixtures::pngImage;

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

std::string header(std::uint32_t width, std::uint32_t height, char depth = 8, char colour = 2) {
    std::string data;
    for (const std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            data += static_cast<char>((value >> shift) & 0xFF);
    return data + depth + colour + std::string(3, '\0');
}

// A PNG with that header chunk's data, and a small real body after it.
std::string withHeader(const std::string& data) {
    const std::string whole = pngImage(1, 1);
    const std::string body = whole.substr(kSignature.size() + 25); // after IHDR
    return kSignature + pngChunk("IHDR", data) + body;
}

std::string declaring(std::uint32_t width, std::uint32_t height) {
    return withHeader(header(width, height));
}

TEST(PngCheck, KeepsOnlyAWholeImageOfAScreensSize) {
    const std::string good = pngImage(40, 30);
    std::string badCrc = good;
    badCrc[kSignature.size() + 20] ^= 0x01; // inside IHDR's data
    const std::string iend = pngChunk("IEND", "");
    struct Case {
        const char* name;
        std::string bytes;
        PngVerdict verdict;
    };
    const Case cases[] = {
        {"a whole image", good, PngVerdict::Whole},
        {"the largest screen allowed", declaring(20000, 3355), PngVerdict::Whole},
        {"nothing", "", PngVerdict::NotPng},
        {"a device's error text", "screencap: not found\n", PngVerdict::NotPng},
        {"the signature alone", kSignature, PngVerdict::Damaged},
        {"the signature and garbage", kSignature + "garbage that is no chunk at all",
         PngVerdict::Damaged},
        {"cut in half", good.substr(0, good.size() / 2), PngVerdict::Damaged},
        {"cut just before the end chunk", good.substr(0, good.size() - iend.size()),
         PngVerdict::Damaged},
        {"one byte short", good.substr(0, good.size() - 1), PngVerdict::Damaged},
        {"a checksum that does not match", badCrc, PngVerdict::Damaged},
        {"100000 x 100000", declaring(100000, 100000), PngVerdict::Damaged},
        {"2^31 - 1 a side", declaring(0x7FFFFFFF, 0x7FFFFFFF), PngVerdict::Damaged},
        {"zero wide", declaring(0, 10), PngVerdict::Damaged},
        {"more pixels than allowed", declaring(20000, 20000), PngVerdict::Damaged},
        {"a header that is not first",
         kSignature + pngChunk("tEXt", "a") + pngChunk("IHDR", header(1, 1)) + iend,
         PngVerdict::Damaged},
        {"no data chunk", kSignature + pngChunk("IHDR", header(1, 1)) + iend, PngVerdict::Damaged},
        {"a bit depth PNG has not", withHeader(header(1, 1, 7)), PngVerdict::Damaged},
        {"a colour type PNG has not", withHeader(header(1, 1, 8, 5)), PngVerdict::Damaged},
        {"a palette image", withHeader(header(1, 1, 8, 3)), PngVerdict::Whole},
        {"bytes after the end chunk", good + "x", PngVerdict::Damaged},
        {"a length past 2^31 - 1", kSignature + std::string("\xFF\xFF\xFF\xFFIHDR", 8),
         PngVerdict::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkPng(c.bytes), c.verdict);
    }
}

} // namespace
} // namespace tapdeck
