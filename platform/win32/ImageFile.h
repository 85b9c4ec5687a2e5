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
// missing, no regular file on a disk (a folder, a link, a pipe, a device, or
// one whose data is elsewhere and would first be fetched), no image WIC can
// read, truncated, or of a size the preview does not decode
// (decodableImageSize). Nothing else is ever opened, so this never waits on
// a pipe's writer or a download. Needs COM on the calling thread. The file is
// closed again when this returns.
[[nodiscard]] std::optional<DecodedImage> decodeImageFile(const std::wstring& path);

// True when nothing at all is at path (as against something there that is
// no image).
[[nodiscard]] bool fileMissing(const std::wstring& path);

} // namespace tapdeck::win32
