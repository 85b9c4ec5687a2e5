#pragma once
// The narrow encoding at the program's borders: adb's listing, the clipboard
// text and the version reply. UTF-8 on Linux; the ANSI code page on Windows,
// where the backend supplies its own.

#include "core/text/Text.h"

#include <optional>
#include <string>
#include <string_view>

namespace tapdeck {

class NarrowEncoding {
public:
    virtual ~NarrowEncoding() = default;
    // nullopt when bytes are not text in this encoding.
    [[nodiscard]] virtual std::optional<Text> decode(std::string_view bytes) const = 0;
    // nullopt when text has a character the encoding cannot hold.
    [[nodiscard]] virtual std::optional<std::string> encode(TextView text) const = 0;
};

class Utf8Encoding final : public NarrowEncoding {
public:
    [[nodiscard]] std::optional<Text> decode(std::string_view bytes) const override {
        return decodeUtf8(bytes);
    }
    [[nodiscard]] std::optional<std::string> encode(TextView text) const override {
        return encodeUtf8(text);
    }
};

} // namespace tapdeck
