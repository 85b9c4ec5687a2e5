#include "core/capture/PngCheck.h"

#include "core/preview/PreviewGeometry.h"

#include <array>
#include <cstdint>

namespace tapdeck {

namespace {

constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
// A chunk's length field may not pass 2^31 - 1.
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFF;

std::uint32_t bigEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[std::size_t(i)]);
    return value;
}

// Eight tables, so that the checksum takes eight bytes a step: a screen's
// PNG is half a megabyte, checked on every capture.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
        for (std::size_t t = 1; t < 8; ++t)
            tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

// The CRC-32 that PNG puts after each chunk, over its type and data.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    const auto byteAt = [&bytes](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        const std::uint32_t low =
            c ^ (byteAt(i) | byteAt(i + 1) << 8 | byteAt(i + 2) << 16 | byteAt(i + 3) << 24);
        c = kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^
            kCrcTables[5][(low >> 16) & 0xFF] ^ kCrcTables[4][low >> 24] ^
            kCrcTables[3][byteAt(i + 4)] ^ kCrcTables[2][byteAt(i + 5)] ^
            kCrcTables[1][byteAt(i + 6)] ^ kCrcTables[0][byteAt(i + 7)];
    }
    for (; i < bytes.size(); ++i)
        c = kCrcTables[0][(c ^ byteAt(i)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The colour type and bit depth pairs that PNG defines.
bool knownPixelFormat(unsigned depth, unsigned colourType) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

bool soundHeader(std::string_view data) {
    if (data.size() != 13)
        return false;
    const std::uint32_t width = bigEndian32(data.substr(0, 4));
    const std::uint32_t height = bigEndian32(data.substr(4, 4));
    const auto depth = static_cast<unsigned char>(data[8]);
    const auto colourType = static_cast<unsigned char>(data[9]);
    const auto compression = static_cast<unsigned char>(data[10]);
    const auto filter = static_cast<unsigned char>(data[11]);
    const auto interlace = static_cast<unsigned char>(data[12]);
    if (width == 0 || height == 0 || width > kLongestChunk || height > kLongestChunk)
        return false;
    return decodableImageSize({static_cast<int>(width), static_cast<int>(height)}) &&
           knownPixelFormat(depth, colourType) && compression == 0 && filter == 0 && interlace <= 1;
}

} // namespace

PngVerdict checkPng(std::string_view bytes) {
    if (!bytes.starts_with(kSignature))
        return PngVerdict::NotPng;
    bytes.remove_prefix(kSignature.size());
    bool first = true;
    bool sawData = false;
    while (true) {
        if (bytes.size() < 12)
            return PngVerdict::Damaged;
        const std::uint32_t length = bigEndian32(bytes);
        if (length > kLongestChunk || bytes.size() - 12 < length)
            return PngVerdict::Damaged;
        const std::string_view typeAndData = bytes.substr(4, 4 + std::size_t(length));
        const std::string_view type = typeAndData.substr(0, 4);
        const std::string_view data = typeAndData.substr(4);
        if (crc32(typeAndData) != bigEndian32(bytes.substr(8 + std::size_t(length), 4)))
            return PngVerdict::Damaged;
        bytes.remove_prefix(12 + std::size_t(length));
        if (first != (type == "IHDR"))
            return PngVerdict::Damaged;
        if (first && !soundHeader(data))
            return PngVerdict::Damaged;
        first = false;
        if (type == "IDAT")
            sawData = true;
        if (type == "IEND")
            return sawData && bytes.empty() ? PngVerdict::Whole : PngVerdict::Damaged;
    }
}

} // namespace tapdeck
