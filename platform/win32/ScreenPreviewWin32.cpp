#include "platform/win32/ScreenPreviewWin32.h"

#include "core/dialogs/ControlIds.h"
#include "core/preview/PreviewTexts.h"
#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowDpi.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

namespace tapdeck::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TapdeckScreenPreview";
// No minimize box: an owned window has no taskbar button to come back from.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;
constexpr DWORD kExStyle = 0;
// Letterbox bars and the line that stands in for an unreadable image.
constexpr COLORREF kBarColour = RGB(64, 64, 64);
constexpr COLORREF kPlaceholderColour = RGB(235, 235, 235);
constexpr int kStatusPadding = 4;
constexpr int kTextMargin = 12;

HICON mainIcon(int sizeMetric) {
    // Shared: the system frees it with the module.
    const int size = GetSystemMetrics(sizeMetric);
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMainIconId),
                                         IMAGE_ICON, size, size, LR_SHARED));
}

void registerClass(WNDPROC procedure) {
    static const ATOM atom = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // Double clicks tap; every resize repaints the fitted image whole.
        windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = mainIcon(SM_CXICON);
        windowClass.hIconSm = mainIcon(SM_CXSMICON);
        // A point is picked, not text.
        windowClass.hCursor = LoadCursorW(nullptr, IDC_CROSS);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass);
    }();
    (void)atom;
}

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

int lineHeight(HFONT font) {
    HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = font ? SelectObject(screen, font) : nullptr;
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    if (previous)
        SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return std::max<int>(metrics.tmHeight, 8);
}

RECT toRect(const PixelRect& rect) {
    return {rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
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
    if (m_window)
        DestroyWindow(m_window);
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

void ScreenPreviewWin32::show(TextView imageFile, TextView title) {
    const std::optional<PixelSize> before = m_window ? imageSize() : std::nullopt;
    // Decoded before the old image goes, and released as a whole: the file is
    // closed again, so the next capture can replace it.
    m_image = decodeImageFile(toWideString(imageFile));
    m_placeholder = m_image ? Text() : unreadableImageLine(imageFile);
    m_status = m_image ? pointerLine(std::nullopt, m_image->size) : Text();

    HWND owner = m_owner ? m_owner() : nullptr;
    const bool opened = m_window != nullptr;
    if (!opened)
        create(owner);
    if (!m_window)
        return;
    SetWindowTextW(m_window, toWideString(title).c_str());
    if (!opened || before != imageSize())
        fitAndPlace(owner);
    ShowWindow(m_window, SW_SHOWNOACTIVATE);
    InvalidateRect(m_window, nullptr, FALSE);
    // Painted before the handler that captured goes on.
    UpdateWindow(m_window);
}

void ScreenPreviewWin32::create(HWND owner) {
    registerClass(&ScreenPreviewWin32::procedure);
    // Hidden until it has its size and place; WM_NCCREATE sets m_window.
    CreateWindowExW(kExStyle, kClassName, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (m_window)
        useDpi(dpiOf(m_window));
}

void ScreenPreviewWin32::useDpi(UINT dpi) {
    m_font = messageFont(dpi);
    m_statusHeight =
        lineHeight(m_font.get()) + 2 * MulDiv(kStatusPadding, static_cast<int>(dpi), 96);
}

void ScreenPreviewWin32::fitAndPlace(HWND owner) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : m_window, MONITOR_DEFAULTTONEAREST),
                    &monitor);
    const RECT work = monitor.rcWork;
    const PixelRect workArea{work.left, work.top, work.right - work.left, work.bottom - work.top};

    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    const PixelSize chrome{frame.right - frame.left, frame.bottom - frame.top + m_statusHeight};
    const PixelSize view = previewViewSize(imageSize().value_or(PixelSize{}),
                                           {workArea.width, workArea.height}, chrome);
    const PixelSize size{view.width + chrome.width, view.height + chrome.height};

    // Without an owner, from the work area's corner.
    PixelRect ownerRect{workArea.left, workArea.top, 0, 0};
    RECT bounds{};
    if (owner && GetWindowRect(owner, &bounds))
        ownerRect = {bounds.left, bounds.top, bounds.right - bounds.left,
                     bounds.bottom - bounds.top};
    const PixelRect placed = previewPlacement(ownerRect, size, workArea);
    SetWindowPos(m_window, nullptr, placed.left, placed.top, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK ScreenPreviewWin32::procedure(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    auto* self = reinterpret_cast<ScreenPreviewWin32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<ScreenPreviewWin32*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
    }
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
        self->m_trackingLeave = false;
        // Nothing to show until the next show() decodes again.
        self->m_image.reset();
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->onMessage(message, wParam, lParam);
}

LRESULT ScreenPreviewWin32::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        // WM_PAINT covers every pixel.
        return 1;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x = std::max<LONG>(limits->ptMinTrackSize.x, 160);
        limits->ptMinTrackSize.y = std::max<LONG>(limits->ptMinTrackSize.y, 120);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (!m_trackingLeave) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = m_window;
            m_trackingLeave = TrackMouseEvent(&track) != FALSE;
        }
        if (m_image)
            setStatus(pointerLine(pixelAt(lParam), m_image->size));
        return 0;
    case WM_MOUSELEAVE:
        m_trackingLeave = false;
        if (m_image)
            setStatus(pointerLine(std::nullopt, m_image->size));
        return 0;
    case WM_LBUTTONDOWN:
        act(m_picked, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        act(m_tapped, lParam);
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: the line's font for it, and
        // the size and place the system suggests.
        useDpi(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(m_window, nullptr, FALSE);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            DestroyWindow(m_window);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

PixelSize ScreenPreviewWin32::imageArea() const {
    RECT client{};
    GetClientRect(m_window, &client);
    return {client.right, std::max<int>(0, client.bottom - m_statusHeight)};
}

std::optional<PixelPoint> ScreenPreviewWin32::pixelAt(LPARAM point) const {
    if (!m_image)
        return std::nullopt;
    return imagePixelAt({GET_X_LPARAM(point), GET_Y_LPARAM(point)}, m_image->size, imageArea());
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

void ScreenPreviewWin32::setStatus(Text text) {
    if (text == m_status)
        return;
    m_status = std::move(text);
    RECT client{};
    GetClientRect(m_window, &client);
    RECT line{0, std::max<LONG>(0, client.bottom - m_statusHeight), client.right, client.bottom};
    InvalidateRect(m_window, &line, FALSE);
}

void ScreenPreviewWin32::paint() {
    PAINTSTRUCT paintStruct{};
    HDC context = BeginPaint(m_window, &paintStruct);
    RECT client{};
    GetClientRect(m_window, &client);
    const PixelSize area = imageArea();
    const RECT areaRect{0, 0, area.width, area.height};
    const HGDIOBJ previousFont = m_font ? SelectObject(context, m_font.get()) : nullptr;
    SetBkMode(context, TRANSPARENT);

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
        const std::wstring line = toWideString(m_placeholder);
        RECT text{kTextMargin, 0, std::max<LONG>(kTextMargin, area.width - kTextMargin), 0};
        const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
        DrawTextW(context, line.c_str(), static_cast<int>(line.size()), &text,
                  format | DT_CALCRECT);
        // Centred in the area, both ways.
        const LONG height = text.bottom - text.top;
        text = {kTextMargin, std::max<LONG>(0, (area.height - height) / 2),
                std::max<LONG>(kTextMargin, area.width - kTextMargin),
                std::max<LONG>(0, (area.height - height) / 2) + height};
        SetTextColor(context, kPlaceholderColour);
        DrawTextW(context, line.c_str(), static_cast<int>(line.size()), &text, format);
    }

    RECT status{0, area.height, client.right, client.bottom};
    FillRect(context, &status, GetSysColorBrush(COLOR_BTNFACE));
    status.left += kStatusPadding * 2;
    status.right -= kStatusPadding * 2;
    SetTextColor(context, GetSysColor(COLOR_BTNTEXT));
    const std::wstring line = toWideString(m_status);
    DrawTextW(context, line.c_str(), static_cast<int>(line.size()), &status,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);

    if (previousFont)
        SelectObject(context, previousFont);
    EndPaint(m_window, &paintStruct);
}

} // namespace tapdeck::win32
