#pragma once
// An image decoded by the Windows Imaging Component into a top-down 32-bit
// DIB section that GDI can stretch onto a window, and such sections for
// pixels the program already has.

#include "core/preview/PreviewGeometry.h"
#include "platform/win32/GdiObject.h"
#include "platform/win32/Win32.h"

#include <optional>
#include <string>
#include <string_view>

namespace tapdeck::win32 {

struct DecodedImage {
    GdiObject<HBITMAP> bitmap;
    PixelSize size;
    // The section's rows, size.width * 4 bytes each, top first; owned by
    // bitmap. GdiFlush() before writing to them.
    void* bits = nullptr;
};

// An uninitialised section of that size; nullopt for a size the preview does
// not decode (decodableImageSize) or when GDI cannot make it.
[[nodiscard]] std::optional<DecodedImage> makeImageBitmap(PixelSize size);

// The file's first frame, premultiplied BGRA; nullopt when the file is
// missing, no regular file on a disk (a folder, a link, a pipe, a device, or
// one whose data is elsewhere and would first be fetched), no image WIC can
// read, truncated, or of a size the preview does not decode
// (decodableImageSize). Nothing else is ever opened, so this never waits on
// a pipe's writer or a download. Needs COM on the calling thread. The file is
// closed again when this returns.
[[nodiscard]] std::optional<DecodedImage> decodeImageFile(const std::wstring& path);

// The same for an image already in memory (a PNG of a live screen), read
// where it lies, without a copy.
[[nodiscard]] std::optional<DecodedImage> decodeImageBytes(std::string_view bytes);

// True when nothing at all is at path (as against something there that is
// no image).
[[nodiscard]] bool fileMissing(const std::wstring& path);

} // namespace tapdeck::win32
