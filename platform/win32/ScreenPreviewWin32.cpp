#include "platform/win32/ScreenPreviewWin32.h"

#include "core/ui/MainDialog.h"

#include "core/dialogs/ControlIds.h"
#include "core/preview/PreviewTexts.h"
#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowDpi.h"
#include "platform/win32/WindowText.h"

#include <windowsx.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tapdeck::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TapdeckScreenPreview";
// No minimize box: an owned window has no taskbar button to come back from.
// The texts are child windows, which the image's painting leaves alone.
constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = 0;
// Static texts wrap at word ends, as DrawText's DT_WORDBREAK, and as an edit
// control does a word wider than the line; the formats measure them as they
// draw themselves.
constexpr DWORD kTextStyle = WS_CHILD | SS_NOPREFIX | SS_EDITCONTROL;
constexpr UINT kWrapped = DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL | DT_NOPREFIX;
constexpr UINT kStatusFormat = DT_LEFT | kWrapped;
constexpr UINT kMessageFormat = DT_CENTER | kWrapped;
// Letterbox bars and the line that stands in for an image.
constexpr COLORREF kBarColour = RGB(64, 64, 64);
constexpr COLORREF kMessageColour = RGB(235, 235, 235);
// At 96 DPI: the status line's padding, the margin around the line in the
// image's place, and how wide that line may grow before it wraps.
constexpr int kStatusPadding = 4;
constexpr int kMessageMargin = 16;
constexpr int kMessageWidth = 360;
// The window's smallest size at 96 DPI.
constexpr int kMinimumWidth = 160;
constexpr int kMinimumHeight = 120;

// The system's message font at dpi: the system's metrics are given for its
// own DPI, and the preview may sit on a monitor of another scale.
GdiObject<HFONT> messageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return {};
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi()));
    font.lfWidth = 0;
    return GdiObject<HFONT>(CreateFontIndirectW(&font));
}

// The size text takes in font, wrapped at width as format wraps it.
SIZE measure(HFONT font, TextView text, int width, UINT format) {
    if (text.empty())
        return {0, 0};
    HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = font ? SelectObject(screen, font) : nullptr;
    const std::wstring wide = toWideString(text);
    RECT bounds{0, 0, std::max(width, 1), 0};
    DrawTextW(screen, wide.c_str(), static_cast<int>(wide.size()), &bounds, format | DT_CALCRECT);
    if (previous)
        SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

RECT toRect(const PixelRect& rect) {
    return {rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
}

int scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), 96);
}

void setText(HWND window, TextView text) {
    if (windowText(window) != text)
        SetWindowTextW(window, toWideString(text).c_str());
}

// A memory device context holding one bitmap, for one blit.
class BitmapContext {
public:
    BitmapContext(HDC target, HBITMAP bitmap)
        : m_context(CreateCompatibleDC(target)), m_previous(SelectObject(m_context, bitmap)) {}
    ~BitmapContext() {
        SelectObject(m_context, m_previous);
        DeleteDC(m_context);
    }
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;
    [[nodiscard]] HDC get() const { return m_context; }

private:
    HDC m_context;
    HGDIOBJ m_previous;
};

} // namespace

ScreenPreviewWin32::ScreenPreviewWin32(std::function<HWND()> owner)
    : m_owner(std::move(owner)), m_barBrush(CreateSolidBrush(kBarColour)) {}

ScreenPreviewWin32::~ScreenPreviewWin32() {
    destroyWindow();
}

void ScreenPreviewWin32::bind(MainDialog& dialog) {
    setActions([&dialog](PixelPoint pixel) { dialog.previewPicked(pixel); },
               [&dialog](PixelPoint pixel) { dialog.previewTapped(pixel); });
}

void ScreenPreviewWin32::setActions(PointAction picked, PointAction tapped) {
    m_picked = std::move(picked);
    m_tapped = std::move(tapped);
}

std::optional<PixelSize> ScreenPreviewWin32::imageSize() const {
    if (!m_image)
        return std::nullopt;
    return m_image->size;
}

bool ScreenPreviewWin32::isOpen() const {
    return window() && IsWindowVisible(window());
}

void ScreenPreviewWin32::show(TextView imageFile, TextView title) {
    // Decoded before the old image goes, and released as a whole: the file is
    // closed again, so the next capture can replace it.
    const std::wstring path = toWideString(imageFile);
    m_image = decodeImageFile(path);
    const Text message = m_image             ? Text()
                         : fileMissing(path) ? nothingCapturedLine()
                                             : unreadableImageLine(imageFile);
    // A new picture: the notice on the last one and the pixel under the
    // pointer no longer hold.
    m_notice.clear();
    m_pixel.reset();

    HWND owner = m_owner ? m_owner() : nullptr;
    if (!window())
        create(owner);
    if (!window())
        return;
    const bool wasOpen = isOpen();
    SetWindowTextW(window(), toWideString(title).c_str());
    setText(m_message, message);
    fit(owner, !wasOpen);
    updateStatus();
    ShowWindow(window(), SW_SHOWNOACTIVATE);
    InvalidateRect(window(), nullptr, FALSE);
    // Painted before the handler that captured goes on.
    UpdateWindow(window());
}

void ScreenPreviewWin32::close() {
    if (!window())
        return;
    ShowWindow(window(), SW_HIDE);
    m_pixel.reset();
    m_pointer.reset();
}

void ScreenPreviewWin32::tell(TextView notice) {
    m_notice = Text(notice);
    updateStatus();
}

void ScreenPreviewWin32::setSelectedCount(std::size_t count) {
    m_selectedCount = count;
    updateStatus();
}

void ScreenPreviewWin32::create(HWND owner) {
    // Double clicks tap; every resize repaints the fitted image whole; a
    // point is picked, not text. Hidden until it has its size and place.
    if (!createWindow({kClassName, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, IDC_CROSS}, kExStyle,
                      kStyle, owner))
        return;
    const auto child = [this](int id, DWORD align) {
        return CreateWindowExW(0, L"STATIC", L"", kTextStyle | align, 0, 0, 0, 0, window(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
    };
    m_statusLine = child(kStatusLineId, SS_LEFT);
    m_message = child(kMessageId, SS_CENTER);
    useDpi(dpiOf(window()));
    // Its clicks reach the dialog also while another action waits, which
    // drops them then, instead of running them late.
    passMouseDuringWaits(window());
}

void ScreenPreviewWin32::useDpi(UINT dpi) {
    m_font = messageFont(dpi);
    for (HWND text : {m_statusLine, m_message})
        SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), FALSE);
}

int ScreenPreviewWin32::statusHeightFor(int clientWidth) const {
    const UINT dpi = dpiOf(window());
    const int padding = scaled(kStatusPadding, dpi);
    const int width = std::max(1, clientWidth - 4 * padding);
    // Room for the longest line the pointer can bring: over the image's far
    // corner, and elsewhere; so that a move never lays the window out anew.
    std::vector<Text> lines{currentStatus(std::nullopt)};
    if (m_image)
        lines.push_back(
            currentStatus(PixelPoint{m_image->size.width - 1, m_image->size.height - 1}));
    int height = 0;
    for (const Text& line : lines)
        height = std::max<int>(height, measure(m_font.get(), line, width, kStatusFormat).cy);
    return height > 0 ? height + 2 * padding : 0;
}

void ScreenPreviewWin32::fit(HWND owner, bool besideOwner) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(
        MonitorFromWindow(owner && besideOwner ? owner : window(), MONITOR_DEFAULTTONEAREST),
        &monitor);
    const RECT work = monitor.rcWork;
    const PixelRect workArea{work.left, work.top, work.right - work.left, work.bottom - work.top};
    const UINT dpi = dpiOf(window());

    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    const PixelSize frameSize{frame.right - frame.left, frame.bottom - frame.top};
    PixelSize client;
    if (m_image) {
        // The status line's height follows the width it wraps in, and the
        // width the room left for the image: twice settles it.
        int statusHeight = statusHeightFor(std::min(m_image->size.width, workArea.width));
        PixelSize view{};
        for (int round = 0; round < 2; ++round) {
            view = previewViewSize(m_image->size, {workArea.width, workArea.height},
                                   {frameSize.width, frameSize.height + statusHeight});
            statusHeight = statusHeightFor(view.width);
        }
        client = {view.width, view.height + statusHeight};
    } else {
        // The line in the image's place, as wide as it needs up to a width
        // that reads well, and no wider than the work area leaves.
        const int margin = scaled(kMessageMargin, dpi);
        const int widest =
            std::min(scaled(kMessageWidth, dpi), workArea.width - frameSize.width - 2 * margin);
        const SIZE text = measure(m_font.get(), windowText(m_message), widest, kMessageFormat);
        client.width = text.cx + 2 * margin;
        client.height = text.cy + 2 * margin + statusHeightFor(client.width);
    }
    const PixelSize size{
        std::clamp(client.width + frameSize.width, scaled(kMinimumWidth, dpi), workArea.width),
        std::clamp(client.height + frameSize.height, scaled(kMinimumHeight, dpi), workArea.height)};

    PixelRect placed;
    if (besideOwner) {
        // Without an owner, from the work area's corner.
        PixelRect ownerRect{workArea.left, workArea.top, 0, 0};
        RECT bounds{};
        if (owner && GetWindowRect(owner, &bounds))
            ownerRect = {bounds.left, bounds.top, bounds.right - bounds.left,
                         bounds.bottom - bounds.top};
        placed = previewPlacement(ownerRect, size, workArea);
    } else {
        // Where the user left it, as much of it as fits still on the screen.
        RECT bounds{};
        GetWindowRect(window(), &bounds);
        placed = {
            std::clamp<int>(bounds.left, workArea.left,
                            workArea.left + workArea.width - size.width),
            std::clamp<int>(bounds.top, workArea.top, workArea.top + workArea.height - size.height),
            size.width, size.height};
    }
    // A maximized window would keep its size whatever it is given; restored
    // without taking the activation.
    if (IsZoomed(window()))
        ShowWindow(window(), SW_SHOWNOACTIVATE);
    SetWindowPos(window(), nullptr, placed.left, placed.top, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();
}

void ScreenPreviewWin32::layOut() {
    RECT client{};
    GetClientRect(window(), &client);
    const UINT dpi = dpiOf(window());
    m_statusHeight = statusHeightFor(client.right);
    const int padding = scaled(kStatusPadding, dpi);
    const int statusTop = std::max<int>(0, client.bottom - m_statusHeight);
    MoveWindow(m_statusLine, 2 * padding, statusTop + padding,
               std::max(0, static_cast<int>(client.right) - 4 * padding),
               std::max(0, m_statusHeight - 2 * padding), FALSE);
    ShowWindow(m_statusLine, m_statusHeight > 0 ? SW_SHOWNA : SW_HIDE);

    // The line in the image's place, centred both ways in the image area.
    const PixelSize area = imageArea();
    const int margin = scaled(kMessageMargin, dpi);
    const int width = std::max(1, area.width - 2 * margin);
    const SIZE text = measure(m_font.get(), windowText(m_message), width, kMessageFormat);
    const int height = std::min<int>(text.cy, std::max(0, area.height));
    MoveWindow(m_message, margin, std::max(0, (area.height - height) / 2), width, height, FALSE);
    ShowWindow(m_message, m_image ? SW_HIDE : SW_SHOWNA);
    InvalidateRect(window(), nullptr, FALSE);
}

Text ScreenPreviewWin32::currentStatus(std::optional<PixelPoint> pixel) const {
    return statusLine({pixel, m_image ? m_image->size : PixelSize{}, m_selectedCount, m_notice});
}

void ScreenPreviewWin32::updateStatus() {
    if (!window())
        return;
    setText(m_statusLine, currentStatus(m_pixel));
    if (statusHeightFor(imageArea().width) != m_statusHeight)
        layOut();
}

void ScreenPreviewWin32::onDestroyed(HWND window) {
    // Gone with its owner: the next show() makes it anew.
    stopPassingMouse(window);
    m_statusLine = nullptr;
    m_message = nullptr;
    m_trackingLeave = false;
    m_image.reset();
    m_pixel.reset();
    m_pointer.reset();
}

LRESULT ScreenPreviewWin32::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        // WM_PAINT covers every pixel.
        return 1;
    case WM_SIZE:
        layOut();
        return 0;
    case WM_CTLCOLORSTATIC: {
        const auto context = reinterpret_cast<HDC>(wParam);
        if (reinterpret_cast<HWND>(lParam) == m_message) {
            SetTextColor(context, kMessageColour);
            SetBkColor(context, kBarColour);
            return reinterpret_cast<LRESULT>(m_barBrush.get());
        }
        SetTextColor(context, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(context, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const UINT dpi = dpiOf(window());
        limits->ptMinTrackSize.x =
            std::max<LONG>(limits->ptMinTrackSize.x, scaled(kMinimumWidth, dpi));
        limits->ptMinTrackSize.y =
            std::max<LONG>(limits->ptMinTrackSize.y, scaled(kMinimumHeight, dpi));
        return 0;
    }
    case WM_MOUSEMOVE:
        if (!m_trackingLeave) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = window();
            m_trackingLeave = TrackMouseEvent(&track) != FALSE;
        }
        pointerMoved(lParam);
        return 0;
    case WM_MOUSELEAVE:
        m_trackingLeave = false;
        pointerMoved(std::nullopt);
        return 0;
    case WM_LBUTTONDOWN:
        act(m_picked, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        act(m_tapped, lParam);
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: the texts' font for it, and
        // the size and place the system suggests.
        useDpi(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window(), nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        layOut();
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            close();
            return 0;
        }
        break;
    case WM_CLOSE:
        // Kept for the next show, as Esc in either window closes it.
        close();
        return 0;
    default:
        break;
    }
    return defaultHandling(message, wParam, lParam);
}

PixelSize ScreenPreviewWin32::imageArea() const {
    RECT client{};
    GetClientRect(window(), &client);
    return {client.right, std::max<int>(0, client.bottom - m_statusHeight)};
}

std::optional<PixelPoint> ScreenPreviewWin32::pixelAt(LPARAM point) const {
    if (!m_image)
        return std::nullopt;
    return imagePixelAt({GET_X_LPARAM(point), GET_Y_LPARAM(point)}, m_image->size, imageArea());
}

void ScreenPreviewWin32::pointerMoved(std::optional<LPARAM> point) {
    // The system also says the pointer moved when only the window did; a
    // notice stays until the pointer itself goes elsewhere.
    if (point != m_pointer) {
        m_pointer = point;
        m_notice.clear();
    }
    m_pixel = point ? pixelAt(*point) : std::nullopt;
    updateStatus();
}

void ScreenPreviewWin32::act(const PointAction& action, LPARAM point) const {
    const std::optional<PixelPoint> pixel = pixelAt(point);
    if (!pixel || !action)
        return;
    // One user action, as a button of the main dialog is: input during its
    // adb runs comes back after it.
    const HandlerInputScope handler;
    action(*pixel);
}

void ScreenPreviewWin32::paint() {
    PAINTSTRUCT paintStruct{};
    HDC context = BeginPaint(window(), &paintStruct);
    RECT client{};
    GetClientRect(window(), &client);
    const PixelSize area = imageArea();
    const RECT areaRect{0, 0, area.width, area.height};

    if (m_image) {
        const RECT shown = toRect(fittedImageRect(m_image->size, area));
        // The bars around the image, then the image; no pixel is painted twice.
        const int saved = SaveDC(context);
        ExcludeClipRect(context, shown.left, shown.top, shown.right, shown.bottom);
        FillRect(context, &areaRect, m_barBrush.get());
        RestoreDC(context, saved);
        const BitmapContext source(context, m_image->bitmap.get());
        SetStretchBltMode(context, HALFTONE);
        SetBrushOrgEx(context, 0, 0, nullptr);
        StretchBlt(context, shown.left, shown.top, shown.right - shown.left,
                   shown.bottom - shown.top, source.get(), 0, 0, m_image->size.width,
                   m_image->size.height, SRCCOPY);
    } else {
        FillRect(context, &areaRect, m_barBrush.get());
    }
    // The status line's band; its text is a child window of its own.
    const RECT status{0, area.height, client.right, client.bottom};
    FillRect(context, &status, GetSysColorBrush(COLOR_BTNFACE));
    EndPaint(window(), &paintStruct);
}

} // namespace tapdeck::win32
