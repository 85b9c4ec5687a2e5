#pragma once
// An image file decoded by the Windows Imaging Component into a top-down
// 32-bit DIB section that GDI can stretch onto a window.

#include "core/preview/PreviewGeometry.h"
#include "platform/win32/GdiObject.h"
#include "platform/win32/Win32.h"

#include <optional>
#include <string>

namespace tapdeck::win32 {

struct DecodedImage {
    GdiObject<HBITMAP> bitmap;
    PixelSize size;
};

// The file's first frame, premultiplied BGRA; nullopt when the file is
// missing, no image WIC can read, truncated, or of a size the preview does not decode
// (decodableImageSize). Needs COM on the
// calling thread. The file is closed again when this returns.
[[nodiscard]] std::optional<DecodedImage> decodeImageFile(const std::wstring& path);

} // namespace tapdeck::win32
