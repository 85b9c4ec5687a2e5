#pragma once
// The screen preview on Windows: a resizable top-level window owned by the
// main dialog, so that it stays above it and goes with it. It shows the
// captured image scaled into its client area with a status line under it,
// and hands the image pixel under a click or a double click to its actions.

#include "core/ports/ScreenPreview.h"
#include "core/preview/PreviewGeometry.h"
#include "platform/win32/GdiObject.h"
#include "platform/win32/ImageFile.h"
#include "platform/win32/Win32.h"

#include <functional>
#include <optional>

namespace tapdeck::win32 {

class ScreenPreviewWin32 final : public ScreenPreview {
public:
    using PointAction = std::function<void(PixelPoint)>;

    // owner gives the main dialog's window once it exists (null before).
    explicit ScreenPreviewWin32(std::function<HWND()> owner);
    ~ScreenPreviewWin32() override;
    ScreenPreviewWin32(const ScreenPreviewWin32&) = delete;
    ScreenPreviewWin32& operator=(const ScreenPreviewWin32&) = delete;

    // What a click (picked) and a double click (tapped) on the image do.
    void setActions(PointAction picked, PointAction tapped);

    // Shown without taking the activation from the main dialog, so that the
    // user's keys still go there. A window already open keeps its place, and
    // its size too while the image keeps its own.
    void show(TextView imageFile, TextView title) override;

    // The window while it is open; null before the first show and once closed.
    [[nodiscard]] HWND window() const { return m_window; }
    // The shown image's size; nullopt while the line stands in its place.
    [[nodiscard]] std::optional<PixelSize> imageSize() const;
    // The line in the image's place; empty while an image is shown.
    [[nodiscard]] const Text& placeholderLine() const { return m_placeholder; }
    // The line under the image.
    [[nodiscard]] const Text& statusLine() const { return m_status; }
    [[nodiscard]] int statusLineHeight() const { return m_statusHeight; }
    // The font the line is drawn with.
    [[nodiscard]] HFONT statusFont() const { return m_font.get(); }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void create(HWND owner);
    // The status line's font and height for the window's DPI.
    void useDpi(UINT dpi);
    void fitAndPlace(HWND owner);
    void paint();
    // The client area above the status line.
    [[nodiscard]] PixelSize imageArea() const;
    [[nodiscard]] std::optional<PixelPoint> pixelAt(LPARAM point) const;
    void setStatus(Text text);
    void act(const PointAction& action, LPARAM point) const;

    std::function<HWND()> m_owner;
    PointAction m_picked;
    PointAction m_tapped;
    GdiObject<HFONT> m_font;
    GdiObject<HBRUSH> m_barBrush;
    int m_statusHeight = 0;
    HWND m_window = nullptr;
    std::optional<DecodedImage> m_image;
    Text m_placeholder;
    Text m_status;
    bool m_trackingLeave = false;
};

} // namespace tapdeck::win32
