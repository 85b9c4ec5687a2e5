#pragma once
// The screen preview on Windows: a resizable top-level window owned by the
// main dialog, so that it stays above it and goes with it. It shows the
// captured image scaled into its client area with a status line under it,
// and hands the image pixel under a click or a double click to its actions,
// also while another action waits for adb (the dialog then drops them).

#include "core/ports/ScreenPreview.h"
#include "core/preview/PreviewGeometry.h"
#include "platform/win32/GdiObject.h"
#include "platform/win32/ImageFile.h"
#include "platform/win32/PlainWindow.h"
#include "platform/win32/Win32.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace tapdeck {
class MainDialog;
}

namespace tapdeck::win32 {

class ScreenPreviewWin32 final : public ScreenPreview, private PlainWindow {
public:
    using PointAction = std::function<void(PixelPoint)>;

    // The child windows that hold the texts: the status line under the image,
    // and the line in the image's place while there is none.
    static constexpr int kStatusLineId = 100;
    static constexpr int kMessageId = 101;

    // owner gives the main dialog's window once it exists (null before).
    explicit ScreenPreviewWin32(std::function<HWND()> owner);
    ~ScreenPreviewWin32() override;
    ScreenPreviewWin32(const ScreenPreviewWin32&) = delete;
    ScreenPreviewWin32& operator=(const ScreenPreviewWin32&) = delete;

    // What a click (picked) and a double click (tapped) on the image do.
    void setActions(PointAction picked, PointAction tapped);
    // The same wired to the dialog: a click fills its X and Y, a double click
    // taps, as on Linux.
    void bind(MainDialog& dialog);

    // Shown without taking the activation from the main dialog, so that the
    // user's keys still go there. Each show sizes the window to what it
    // shows: the image, or the line in its place; a window still open keeps
    // its place, one opened again goes beside the main dialog.
    void show(TextView imageFile, TextView title) override;
    [[nodiscard]] bool isOpen() const override;
    void close() override;
    void tell(TextView notice) override;
    void setSelectedCount(std::size_t count) override;

    // The window once made; null before the first show and after its owner
    // has gone.
    using PlainWindow::window;
    // The shown image's size; nullopt while the line stands in its place.
    [[nodiscard]] std::optional<PixelSize> imageSize() const;

private:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onDestroyed(HWND window) override;
    void create(HWND owner);
    // The texts' font for the window's DPI.
    void useDpi(UINT dpi);
    // Sizes the window to what it shows; placed beside the owner, or kept
    // where it is inside the work area.
    void fit(HWND owner, bool besideOwner);
    // Puts the children where the client area's size has them.
    void layOut();
    void paint();
    // The status line's height, padding included, that holds every line it
    // can show now (the pointer anywhere) wrapped at that client width; 0
    // when it has nothing to show.
    [[nodiscard]] int statusHeightFor(int clientWidth) const;
    // The client area above the status line.
    [[nodiscard]] PixelSize imageArea() const;
    [[nodiscard]] std::optional<PixelPoint> pixelAt(LPARAM point) const;
    [[nodiscard]] Text currentStatus(std::optional<PixelPoint> pixel) const;
    // The status line's text again, laid out anew when the room it needs
    // changed (a notice, the count).
    void updateStatus();
    void pointerMoved(std::optional<LPARAM> point);
    void act(const PointAction& action, LPARAM point) const;

    std::function<HWND()> m_owner;
    PointAction m_picked;
    PointAction m_tapped;
    GdiObject<HFONT> m_font;
    GdiObject<HBRUSH> m_barBrush;
    HWND m_statusLine = nullptr;
    HWND m_message = nullptr;
    std::optional<DecodedImage> m_image;
    std::optional<PixelPoint> m_pixel;
    std::optional<LPARAM> m_pointer; // where the pointer last was, client coordinates
    std::size_t m_selectedCount = 0;
    Text m_notice;
    int m_statusHeight = 0;
    bool m_trackingLeave = false;
};

} // namespace tapdeck::win32
