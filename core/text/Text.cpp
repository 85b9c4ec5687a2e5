#include "core/text/Text.h"

namespace tapdeck {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One scalar value from the front of bytes; the count taken is at least 1.
// nullopt for an ill-formed sequence (then one byte is taken).
struct Decoded {
    std::optional<char32_t> value;
    std::size_t length;
};

Decoded decodeOne(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {std::nullopt, 1};
    }
    if (bytes.size() < length)
        return {std::nullopt, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80)
            return {std::nullopt, 1};
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {std::nullopt, 1};
    return {value, length};
}

void appendUtf16(Text& out, char32_t value) {
    if (value < 0x10000) {
        out.push_back(static_cast<char16_t>(value));
        return;
    }
    value -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
}

void appendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

template <bool Lossy> std::optional<Text> decode(std::string_view bytes) {
    Text out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Decoded one = decodeOne(bytes);
        if (!one.value && !Lossy)
            return std::nullopt;
        appendUtf16(out, one.value.value_or(kReplacement));
        bytes.remove_prefix(one.length);
    }
    return out;
}

template <bool Lossy> std::optional<std::string> encode(TextView text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t value = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            value = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (!Lossy)
                return std::nullopt;
            value = kReplacement;
        }
        appendUtf8(out, value);
    }
    return out;
}

} // namespace

std::optional<Text> decodeUtf8(std::string_view bytes) {
    return decode<false>(bytes);
}

Text decodeUtf8Lossy(std::string_view bytes) {
    return *decode<true>(bytes);
}

std::optional<std::string> encodeUtf8(TextView text) {
    return encode<false>(text);
}

std::string encodeUtf8Lossy(TextView text) {
    return *encode<true>(text);
}

Text fromAscii(std::string_view ascii) {
    return Text(ascii.begin(), ascii.end());
}

} // namespace tapdeck
