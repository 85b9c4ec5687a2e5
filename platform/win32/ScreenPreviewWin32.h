#pragma once
// The screen window on Windows: a resizable top-level window owned by the
// main dialog, so that it stays above it and goes with it. A row of controls
// over the image, the captured or live screen scaled into the room under it,
// and a status line under that. What the user does there goes to the core's
// ScreenEvents as it happens, also while another action waits for adb (the
// core then drops it); the core decides what a press, a drag or a wheel
// turn means.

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
class ScreenEvents;
}

namespace tapdeck::win32 {

class ScreenPreviewWin32 final : public ScreenPreview, private PlainWindow {
public:
    // The child windows that hold the texts: the status line under the image,
    // and the line in the image's place while there is none.
    static constexpr int kStatusLineId = 100;
    static constexpr int kMessageId = 101;
    // The row's controls that have no text of their own: "입력"'s field and
    // "반복"'s.
    static constexpr int kTextFieldId = 110;
    static constexpr int kRoundsFieldId = 111;

    // owner gives the main dialog's window once it exists (null before).
    explicit ScreenPreviewWin32(std::function<HWND()> owner);
    ~ScreenPreviewWin32() override;
    ScreenPreviewWin32(const ScreenPreviewWin32&) = delete;
    ScreenPreviewWin32& operator=(const ScreenPreviewWin32&) = delete;

    // Where the user's presses, keys and clicks go, and the window's coming
    // and going; nothing goes anywhere before.
    void bind(ScreenEvents& events);

    // Shown without taking the activation from the main dialog, so that the
    // user's keys still go there. Each show sizes the window to what it
    // shows: the image, or the line in its place; a window still open keeps
    // its place, one opened again goes beside the main dialog.
    void show(TextView imageFile, TextView title) override;
    // Kept in the same bitmap while the size stays; painted with the next
    // WM_PAINT; a hidden window is not shown by it.
    void showFrame(const LiveFrame& frame, TextView title) override;
    [[nodiscard]] bool isOpen() const override;
    void close() override;
    void tell(TextView notice) override;
    void setSelectedCount(std::size_t count) override;
    void setLive(bool live) override;
    void setLiveStatus(TextView status) override;
    void setMacroState(bool recording, bool playing) override;
    [[nodiscard]] Text roundsText() const override;
    [[nodiscard]] std::optional<Text> chooseMacroToSave(TextView folder,
                                                        TextView suggestedName) override;
    [[nodiscard]] std::optional<Text> chooseMacroToOpen(TextView folder) override;
    [[nodiscard]] PixelSize imageSize() const override { return shownSize().value_or(PixelSize{}); }

    // The window once made; null before the first show and after its owner
    // has gone.
    using PlainWindow::window;
    // The shown image's size; nullopt while the line stands in its place.
    [[nodiscard]] std::optional<PixelSize> shownSize() const;

private:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onDestroyed(HWND window) override;
    void create(HWND owner);
    // The texts' font for the window's DPI.
    void useDpi(UINT dpi);
    // The texts' and the window's title for what is shown now, the window
    // made when needed; false when it could not be.
    bool prepare(TextView title, TextView message);
    // Sizes the window to what it shows; placed beside the owner, or kept
    // where it is inside the work area.
    void fit(HWND owner, bool besideOwner);
    // Puts the children where the client area's size has them.
    void layOut();
    void paint();
    // The row of controls: its band's height, and the width it needs.
    [[nodiscard]] int rowHeight() const;
    [[nodiscard]] int rowWidth() const;
    // The status line's height, padding included, that holds every line it
    // can show now (the pointer anywhere) wrapped at that client width; 0
    // when it has nothing to show.
    [[nodiscard]] int statusHeightFor(int clientWidth) const;
    // The client area between the row and the status line.
    [[nodiscard]] PixelRect imageArea() const;
    [[nodiscard]] std::optional<PixelPoint> pixelAt(LPARAM point) const;
    [[nodiscard]] std::optional<PixelPoint> clampedPixelAt(LPARAM point) const;
    [[nodiscard]] Text currentStatus(std::optional<PixelPoint> pixel) const;
    // The status line's text again, laid out anew when the room it needs
    // changed (a notice, the count).
    void updateStatus();
    void pointerMoved(std::optional<LPARAM> point);
    // The raw pointer, told to the core while the button is held.
    void pressed(LPARAM point);
    void heldPointerMoved(LPARAM point);
    void released(LPARAM point);
    void pressLost();
    void wheel(WPARAM wParam, LPARAM screenPoint);
    void command(int id);
    // Enter, Esc and Tab in the window or one of its controls (from).
    bool key(HWND from, WPARAM key);
    // The window came on the screen or left it: told once per change, and
    // frames waiting for their painting are let go when it left.
    void onScreenMaybeChanged();
    // After a frame's painting, or at once where none will come.
    void frameDone();
    [[nodiscard]] std::optional<Text> chooseMacroFile(TextView folder, TextView suggestedName,
                                                      bool save);

    static LRESULT CALLBACK controlProcedure(HWND control, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR id, DWORD_PTR self);

    std::function<HWND()> m_owner;
    ScreenEvents* m_events = nullptr;
    GdiObject<HFONT> m_font;
    int m_lineHeight = 0; // of m_font
    GdiObject<HBRUSH> m_barBrush;
    HWND m_statusLine = nullptr;
    HWND m_message = nullptr;
    std::optional<DecodedImage> m_image;
    std::optional<PixelPoint> m_pixel;
    std::optional<LPARAM> m_pointer; // where the pointer last was, client coordinates
    std::size_t m_selectedCount = 0;
    Text m_liveStatus;
    Text m_notice;
    int m_statusHeight = 0;
    bool m_trackingLeave = false;
    // The left button held on the image, and the pixel last told.
    bool m_pressed = false;
    PixelPoint m_heldPixel;
    // The part of a wheel notch turned so far.
    int m_wheelRest = 0;
    bool m_onScreen = false;
    // Frames handed over whose painting has not been told yet.
    int m_framesToTell = 0;
};

} // namespace tapdeck::win32
