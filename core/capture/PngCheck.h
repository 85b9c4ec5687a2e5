#pragma once
// Whether the bytes a device sent for its screen make one whole PNG image
// that the preview will read: the chunks walked with their lengths and
// checksums, the header first with a size a screen can have, the end chunk
// last. Pixels are not decompressed; a cut or damaged stream fails here.

#include <string_view>

namespace tapdeck {

enum class PngVerdict {
    NotPng,  // no PNG signature: an error text, a shell's complaint, nothing
    Damaged, // a PNG's start, but cut short, corrupted or of no screen's size
    Whole,
};

[[nodiscard]] PngVerdict checkPng(std::string_view bytes);

} // namespace tapdeck
