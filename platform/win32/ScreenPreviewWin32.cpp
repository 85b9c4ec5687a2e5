#include "platform/win32/ScreenPreviewWin32.h"

#include "core/dialogs/DialogLayout.h"
#include "core/dialogs/Strings.h"
#include "core/input/DeviceKey.h"
#include "core/preview/PreviewTexts.h"
#include "core/ui/ScreenEvents.h"
#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowDpi.h"
#include "platform/win32/WindowText.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tapdeck::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TapdeckScreenPreview";
// No minimize box: an owned window has no taskbar button to come back from.
// The texts and the row are child windows, which the image's painting
// leaves alone.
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
// The image's least room at 96 DPI, under the row.
constexpr int kMinimumImageHeight = 80;
// The row at 96 DPI: its margin, the gap between neighbours and between
// groups, a button's padding beside its text and its least width, and the
// fields' widths.
constexpr int kRowMargin = 4;
constexpr int kRowGap = 4;
constexpr int kGroupGap = 12;
constexpr int kButtonPadding = 10;
constexpr int kButtonWidth = 40;
constexpr int kTextFieldWidth = 120;
constexpr int kRoundsFieldWidth = 40;
// The first frame's painting told to the core through the queue, never from
// inside showFrame or the painting itself.
constexpr UINT kFramesPainted = WM_APP + 1;

enum class Kind {
    Button,
    Toggle, // a check box that looks pushed while checked, turned by a click
    Latch,  // the same, only ever set by the program
    Label,
    Field,
    NumberField,
};

enum ControlId : int {
    kLiveId = 120,
    kBackId,
    kHomeId,
    kRecentsId,
    kTextLabelId,
    kSendId,
    kRecordId,
    kStopId,
    kPlayId,
    kRoundsLabelId,
};

struct RowItem {
    int id;
    const char16_t* text;
    Kind kind;
    bool groupStart; // a wider gap before it
};

// Left to right: the live screen, the keys, the text to send, the macro.
constexpr RowItem kRow[] = {
    {kLiveId, strings::kLiveToggle, Kind::Toggle, false},
    {kBackId, strings::kBackKey, Kind::Button, true},
    {kHomeId, strings::kHomeKey, Kind::Button, false},
    {kRecentsId, strings::kRecentsKey, Kind::Button, false},
    {kTextLabelId, strings::kTextField, Kind::Label, true},
    {ScreenPreviewWin32::kTextFieldId, u"", Kind::Field, false},
    {kSendId, strings::kSendText, Kind::Button, false},
    {kRecordId, strings::kRecordMacro, Kind::Latch, true},
    {kStopId, strings::kStopMacro, Kind::Button, false},
    {kPlayId, strings::kPlayMacro, Kind::Button, false},
    {kRoundsLabelId, strings::kMacroRounds, Kind::Label, false},
    {ScreenPreviewWin32::kRoundsFieldId, u"1", Kind::NumberField, false},
};

// The most rounds the field takes: four digits.
constexpr int kRoundsDigits = 4;

// The dialogs' own font at their point size for dpi, as the main dialog
// makes it when it moves to another scale.
GdiObject<HFONT> dialogFont(UINT dpi) {
    const DialogLayout& layout = mainDialogLayout();
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfWeight = FW_NORMAL;
    const std::wstring face = toWideString(layout.fontName);
    face.copy(font.lfFaceName, LF_FACESIZE - 1);
    font.lfHeight = -MulDiv(layout.pointSize, static_cast<int>(dpi), 72);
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

int lineHeight(HFONT font) {
    HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = font ? SelectObject(screen, font) : nullptr;
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    if (previous)
        SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return static_cast<int>(metrics.tmHeight);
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

// A row item's width in font at dpi.
int itemWidth(const RowItem& item, HFONT font, UINT dpi) {
    switch (item.kind) {
    case Kind::Field:
        return scaled(kTextFieldWidth, dpi);
    case Kind::NumberField:
        return scaled(kRoundsFieldWidth, dpi);
    case Kind::Label:
        return measure(font, item.text, 10000, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX).cx;
    default:
        return std::max(
            scaled(kButtonWidth, dpi),
            static_cast<int>(
                measure(font, item.text, 10000, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX).cx) +
                2 * scaled(kButtonPadding, dpi));
    }
}

// The gap before a row item.
int gapBefore(const RowItem& item, bool first, UINT dpi) {
    if (first)
        return scaled(kRowMargin, dpi);
    return scaled(item.groupStart ? kGroupGap : kRowGap, dpi);
}

DWORD controlStyle(Kind kind) {
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    switch (kind) {
    case Kind::Button:
        return kChild | WS_TABSTOP | BS_PUSHBUTTON;
    case Kind::Toggle:
        return kChild | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE;
    case Kind::Latch:
        return kChild | WS_TABSTOP | BS_CHECKBOX | BS_PUSHLIKE;
    case Kind::Label:
        return kChild | SS_LEFT | SS_NOPREFIX;
    case Kind::Field:
        return kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    case Kind::NumberField:
        return kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER;
    }
    return kChild;
}

const wchar_t* controlClass(Kind kind) {
    switch (kind) {
    case Kind::Label:
        return L"STATIC";
    case Kind::Field:
    case Kind::NumberField:
        return L"EDIT";
    default:
        return L"BUTTON";
    }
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

ScreenEvents::TimePoint now() {
    return std::chrono::steady_clock::now();
}

// The frame's pixels in image, whose section is made anew only when the size
// changed; false when the frame holds no image this can show.
bool copyFrame(const LiveFrame& frame, std::optional<DecodedImage>& image) {
    if (frame.pixels) {
        const auto count = static_cast<std::size_t>(frame.size.width) *
                           static_cast<std::size_t>(frame.size.height);
        if (!decodableImageSize(frame.size) || frame.pixels->size() < count)
            return false;
        if (!image || image->size != frame.size || !image->bits) {
            image = makeImageBitmap(frame.size);
            if (!image)
                return false;
        }
        // 0xFFRRGGBB in memory is the section's blue, green, red, alpha, and
        // both pack their rows: one copy. GDI may still be reading the last.
        GdiFlush();
        std::memcpy(image->bits, frame.pixels->data(), count * sizeof(std::uint32_t));
        return true;
    }
    if (frame.png) {
        image = decodeImageBytes(*frame.png);
        return image.has_value();
    }
    return false;
}

} // namespace

ScreenPreviewWin32::ScreenPreviewWin32(std::function<HWND()> owner)
    : m_owner(std::move(owner)), m_barBrush(CreateSolidBrush(kBarColour)) {}

ScreenPreviewWin32::~ScreenPreviewWin32() {
    // The core may be gone before this: the window's last messages tell it
    // nothing.
    m_events = nullptr;
    destroyWindow();
}

void ScreenPreviewWin32::bind(ScreenEvents& events) {
    m_events = &events;
}

std::optional<PixelSize> ScreenPreviewWin32::shownSize() const {
    if (!m_image)
        return std::nullopt;
    return m_image->size;
}

bool ScreenPreviewWin32::isOpen() const {
    return window() && IsWindowVisible(window());
}

bool ScreenPreviewWin32::prepare(TextView title, TextView message) {
    if (!window())
        create(m_owner ? m_owner() : nullptr);
    if (!window())
        return false;
    const std::wstring wideTitle = toWideString(title);
    if (toWideString(windowText(window())) != wideTitle)
        SetWindowTextW(window(), wideTitle.c_str());
    setText(m_message, message);
    return true;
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

    const bool wasOpen = isOpen();
    if (!prepare(title, message))
        return;
    fit(m_owner ? m_owner() : nullptr, !wasOpen);
    updateStatus();
    ShowWindow(window(), SW_SHOWNOACTIVATE);
    InvalidateRect(window(), nullptr, FALSE);
    // Painted before the handler that captured goes on.
    UpdateWindow(window());
}

void ScreenPreviewWin32::showFrame(const LiveFrame& frame, TextView title) {
    const std::optional<PixelSize> before = shownSize();
    if (!copyFrame(frame, m_image))
        m_image.reset();
    ++m_framesToTell;
    if (!prepare(title, m_image ? Text() : unreadableImageLine(title))) {
        m_framesToTell = 0;
        return;
    }
    if (shownSize() != before)
        fit(m_owner ? m_owner() : nullptr, !isOpen());
    // The pointer stays where it was over the new frame.
    m_pixel = m_pointer ? pixelAt(*m_pointer) : std::nullopt;
    updateStatus();
    if (!m_onScreen) {
        frameDone();
        return;
    }
    const RECT area = toRect(imageArea());
    InvalidateRect(window(), &area, FALSE);
}

void ScreenPreviewWin32::frameDone() {
    if (m_framesToTell == 0 || !window())
        return;
    PostMessageW(window(), kFramesPainted, static_cast<WPARAM>(m_framesToTell), 0);
    m_framesToTell = 0;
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

void ScreenPreviewWin32::setLive(bool live) {
    if (!window())
        create(m_owner ? m_owner() : nullptr);
    // BM_SETCHECK tells the window nothing: no liveToggled comes of it.
    CheckDlgButton(window(), kLiveId, live ? BST_CHECKED : BST_UNCHECKED);
}

void ScreenPreviewWin32::setLiveStatus(TextView status) {
    m_liveStatus = Text(status);
    updateStatus();
}

void ScreenPreviewWin32::setMacroState(bool recording, bool playing) {
    if (!window())
        create(m_owner ? m_owner() : nullptr);
    CheckDlgButton(window(), kRecordId, recording ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(window(), kStopId), recording || playing);
}

Text ScreenPreviewWin32::roundsText() const {
    return window() ? windowText(GetDlgItem(window(), kRoundsFieldId)) : Text(u"1");
}

std::optional<Text> ScreenPreviewWin32::chooseMacroToSave(TextView folder, TextView suggestedName) {
    return chooseMacroFile(folder, suggestedName, true);
}

std::optional<Text> ScreenPreviewWin32::chooseMacroToOpen(TextView folder) {
    return chooseMacroFile(folder, {}, false);
}

std::optional<Text> ScreenPreviewWin32::chooseMacroFile(TextView folder, TextView suggestedName,
                                                        bool save) {
    // "매크로 파일 (*.txt)", then the pattern; the list ends with two nulls.
    const std::wstring pattern = toWideString(strings::kMacroFilePattern);
    std::wstring filter = toWideString(strings::kMacroFileKind) + L" (" + pattern + L")";
    filter += L'\0';
    filter += pattern;
    filter += L'\0';
    // What a name typed without one gets: the pattern's ("txt").
    const std::wstring extension = pattern.substr(std::min(pattern.find(L'.') + 1, pattern.size()));
    const std::wstring initialFolder = toWideString(folder);
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring name = toWideString(suggestedName);
    name.copy(file.data(), std::min(name.size(), file.size() - 1));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = isOpen() ? window() : (m_owner ? m_owner() : nullptr);
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // The working folder stays where it is: result.txt and the captures are
    // written there.
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen)
        return std::nullopt;
    return fromWideString(file.data());
}

void ScreenPreviewWin32::create(HWND owner) {
    // Every resize repaints the fitted image whole; a point is pressed, not
    // text; the core tells double clicks from the presses themselves.
    // Hidden until it has its size and place.
    if (!createWindow({kClassName, CS_HREDRAW | CS_VREDRAW, IDC_CROSS}, kExStyle, kStyle, owner))
        return;
    const auto child = [this](const wchar_t* className, DWORD style, int id, TextView text) {
        return CreateWindowExW(0, className, toWideString(text).c_str(), style, 0, 0, 0, 0,
                               window(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
    };
    for (const RowItem& item : kRow) {
        HWND control = child(controlClass(item.kind), controlStyle(item.kind), item.id, item.text);
        // Enter, Esc and Tab in the controls, which no dialog manager sees.
        if (item.kind != Kind::Label)
            SetWindowSubclass(control, &ScreenPreviewWin32::controlProcedure, 0,
                              reinterpret_cast<DWORD_PTR>(this));
    }
    SendDlgItemMessageW(window(), kRoundsFieldId, EM_SETLIMITTEXT, kRoundsDigits, 0);
    EnableWindow(GetDlgItem(window(), kStopId), FALSE);
    m_statusLine = child(L"STATIC", kTextStyle | SS_LEFT, kStatusLineId, {});
    m_message = child(L"STATIC", kTextStyle | SS_CENTER, kMessageId, {});
    useDpi(dpiOf(window()));
    // Its clicks reach the core also while another action waits, which
    // drops them then, instead of running them late.
    passMouseDuringWaits(window());
}

void ScreenPreviewWin32::useDpi(UINT dpi) {
    m_font = dialogFont(dpi);
    m_lineHeight = lineHeight(m_font.get());
    for (HWND child = GetWindow(window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), FALSE);
}

int ScreenPreviewWin32::rowHeight() const {
    // A button of the dialogs: 14 dialog units high, a line being 8.
    return MulDiv(14, m_lineHeight, 8) + 2 * scaled(kRowMargin, dpiOf(window()));
}

int ScreenPreviewWin32::rowWidth() const {
    const UINT dpi = dpiOf(window());
    int width = scaled(kRowMargin, dpi);
    bool first = true;
    for (const RowItem& item : kRow) {
        width += gapBefore(item, first, dpi) + itemWidth(item, m_font.get(), dpi);
        first = false;
    }
    return width;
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
    const int row = rowHeight();
    const int leastWidth = rowWidth();
    PixelSize client;
    if (m_image) {
        // The status line's height follows the width it wraps in, and the
        // width the room left for the image: twice settles it. The row is
        // never narrower than its controls; the image keeps its aspect
        // between bars under a wider row.
        int statusHeight =
            statusHeightFor(std::max(leastWidth, std::min(m_image->size.width, workArea.width)));
        PixelSize view{};
        for (int round = 0; round < 2; ++round) {
            view = previewViewSize(m_image->size, {workArea.width, workArea.height},
                                   {frameSize.width, frameSize.height + row + statusHeight});
            statusHeight = statusHeightFor(std::max(leastWidth, view.width));
        }
        client = {std::max(leastWidth, view.width), row + view.height + statusHeight};
    } else {
        // The line in the image's place, as wide as it needs up to a width
        // that reads well, and no wider than the work area leaves.
        const int margin = scaled(kMessageMargin, dpi);
        const int widest =
            std::min(scaled(kMessageWidth, dpi), workArea.width - frameSize.width - 2 * margin);
        const SIZE text = measure(m_font.get(), windowText(m_message), widest, kMessageFormat);
        client.width = std::max<int>(leastWidth, text.cx + 2 * margin);
        client.height = row + text.cy + 2 * margin + statusHeightFor(client.width);
    }
    const PixelSize size{std::min(client.width + frameSize.width, workArea.width),
                         std::min(client.height + frameSize.height, workArea.height)};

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

    // The row, its controls as high as a dialog's buttons, texts centred.
    const int margin = scaled(kRowMargin, dpi);
    const int controlHeight = rowHeight() - 2 * margin;
    int left = 0;
    bool first = true;
    for (const RowItem& item : kRow) {
        left += gapBefore(item, first, dpi);
        first = false;
        const int width = itemWidth(item, m_font.get(), dpi);
        const bool label = item.kind == Kind::Label;
        const int height = label ? m_lineHeight : controlHeight;
        MoveWindow(GetDlgItem(window(), item.id), left, margin + (controlHeight - height) / 2,
                   width, height, TRUE);
        left += width;
    }

    m_statusHeight = statusHeightFor(client.right);
    const int padding = scaled(kStatusPadding, dpi);
    const int statusTop = std::max<int>(rowHeight(), client.bottom - m_statusHeight);
    MoveWindow(m_statusLine, 2 * padding, statusTop + padding,
               std::max(0, static_cast<int>(client.right) - 4 * padding),
               std::max(0, m_statusHeight - 2 * padding), FALSE);
    ShowWindow(m_statusLine, m_statusHeight > 0 ? SW_SHOWNA : SW_HIDE);

    // The line in the image's place, centred both ways in the image area.
    const PixelRect area = imageArea();
    const int messageMargin = scaled(kMessageMargin, dpi);
    const int width = std::max(1, area.width - 2 * messageMargin);
    const SIZE text = measure(m_font.get(), windowText(m_message), width, kMessageFormat);
    const int height = std::min<int>(text.cy, std::max(0, area.height));
    MoveWindow(m_message, messageMargin, area.top + std::max(0, (area.height - height) / 2), width,
               height, FALSE);
    ShowWindow(m_message, m_image ? SW_HIDE : SW_SHOWNA);
    InvalidateRect(window(), nullptr, FALSE);
}

Text ScreenPreviewWin32::currentStatus(std::optional<PixelPoint> pixel) const {
    return statusLine(
        {pixel, m_image ? m_image->size : PixelSize{}, m_selectedCount, m_liveStatus, m_notice});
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
    m_pressed = false;
    m_onScreen = false;
    m_framesToTell = 0;
    m_image.reset();
    m_pixel.reset();
    m_pointer.reset();
}

LRESULT CALLBACK ScreenPreviewWin32::controlProcedure(HWND control, UINT message, WPARAM wParam,
                                                      LPARAM lParam, UINT_PTR id, DWORD_PTR self) {
    switch (message) {
    case WM_KEYDOWN:
        if (reinterpret_cast<ScreenPreviewWin32*>(self)->key(control, wParam))
            return 0;
        break;
    case WM_CHAR:
        // Taken at WM_KEYDOWN; an edit would beep at them.
        if (wParam == L'\r' || wParam == L'\t' || wParam == 0x1B)
            return 0;
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, &ScreenPreviewWin32::controlProcedure, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

bool ScreenPreviewWin32::key(HWND from, WPARAM key) {
    switch (key) {
    case VK_ESCAPE:
        if (m_events) {
            const HandlerInputScope handler;
            m_events->stopClicked();
        }
        return true;
    case VK_RETURN:
        if (from == GetDlgItem(window(), kTextFieldId))
            command(kSendId);
        else if (from != window() && from != GetDlgItem(window(), kRoundsFieldId))
            SendMessageW(from, BM_CLICK, 0, 0);
        return true;
    case VK_TAB:
        if (HWND next = GetNextDlgTabItem(window(), from == window() ? nullptr : from,
                                          GetKeyState(VK_SHIFT) < 0))
            SetFocus(next);
        return true;
    default:
        return false;
    }
}

void ScreenPreviewWin32::command(int id) {
    if (!m_events)
        return;
    // One user action, as a button of the main dialog is.
    const HandlerInputScope handler;
    switch (id) {
    case kLiveId:
        m_events->liveToggled(IsDlgButtonChecked(window(), kLiveId) == BST_CHECKED);
        break;
    case kBackId:
        m_events->keyClicked(DeviceKey::Back);
        break;
    case kHomeId:
        m_events->keyClicked(DeviceKey::Home);
        break;
    case kRecentsId:
        m_events->keyClicked(DeviceKey::Recents);
        break;
    case kSendId:
        // The text stays, to be sent again or mended.
        m_events->textSent(windowText(GetDlgItem(window(), kTextFieldId)));
        break;
    case kRecordId:
        m_events->recordClicked();
        break;
    case kStopId:
        m_events->stopClicked();
        break;
    case kPlayId:
        m_events->playClicked();
        break;
    default:
        break;
    }
}

void ScreenPreviewWin32::onScreenMaybeChanged() {
    const bool onScreen = window() && IsWindowVisible(window()) && !IsIconic(window());
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    // No painting comes for frames while it is off the screen.
    if (!onScreen)
        frameDone();
    if (m_events)
        m_events->onScreenChanged(onScreen);
}

LRESULT ScreenPreviewWin32::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        paint();
        frameDone();
        return 0;
    case WM_ERASEBKGND:
        // WM_PAINT covers every pixel.
        return 1;
    case WM_SIZE:
        layOut();
        return 0;
    case WM_WINDOWPOSCHANGED: {
        // Shown, hidden (also with its owner), minimised or restored.
        const LRESULT result = defaultHandling(message, wParam, lParam);
        onScreenMaybeChanged();
        return result;
    }
    case kFramesPainted:
        for (WPARAM frame = 0; frame < wParam && m_events; ++frame)
            m_events->frameShown();
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam != 0)
            command(LOWORD(wParam));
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
        if (!m_font)
            break;
        // The whole row, and some of the image under it.
        RECT least{0, 0, rowWidth(),
                   rowHeight() + scaled(kMinimumImageHeight, dpiOf(window())) + m_statusHeight};
        AdjustWindowRectEx(&least, kStyle, FALSE, kExStyle);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x =
            std::max<LONG>(limits->ptMinTrackSize.x, least.right - least.left);
        limits->ptMinTrackSize.y =
            std::max<LONG>(limits->ptMinTrackSize.y, least.bottom - least.top);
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
        if (m_pressed)
            heldPointerMoved(lParam);
        return 0;
    case WM_MOUSELEAVE:
        m_trackingLeave = false;
        // Held, the pointer is still the window's until the button is let go.
        if (!m_pressed)
            pointerMoved(std::nullopt);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        pressed(lParam);
        return 0;
    case WM_LBUTTONUP:
        released(lParam);
        return 0;
    case WM_CAPTURECHANGED:
        pressLost();
        return 0;
    case WM_MOUSEWHEEL:
        wheel(wParam, lParam);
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
        if (key(window(), wParam))
            return 0;
        break;
    case WM_CLOSE:
        // Kept for the next show.
        close();
        return 0;
    default:
        break;
    }
    return defaultHandling(message, wParam, lParam);
}

PixelRect ScreenPreviewWin32::imageArea() const {
    RECT client{};
    GetClientRect(window(), &client);
    const int top = std::min<int>(rowHeight(), client.bottom);
    return {0, top, client.right, std::max<int>(0, client.bottom - m_statusHeight - top)};
}

std::optional<PixelPoint> ScreenPreviewWin32::pixelAt(LPARAM point) const {
    if (!m_image)
        return std::nullopt;
    const PixelRect area = imageArea();
    return imagePixelAt({GET_X_LPARAM(point) - area.left, GET_Y_LPARAM(point) - area.top},
                        m_image->size, {area.width, area.height});
}

std::optional<PixelPoint> ScreenPreviewWin32::clampedPixelAt(LPARAM point) const {
    if (!m_image)
        return std::nullopt;
    const PixelRect area = imageArea();
    return imagePixelClamped({GET_X_LPARAM(point) - area.left, GET_Y_LPARAM(point) - area.top},
                             m_image->size, {area.width, area.height});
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

void ScreenPreviewWin32::pressed(LPARAM point) {
    const std::optional<PixelPoint> pixel = pixelAt(point);
    if (!pixel || m_pressed)
        return;
    const PixelRect area = imageArea();
    const PixelRect shown = fittedImageRect(m_image->size, {area.width, area.height});
    // Held until the button is let go, wherever the pointer goes meanwhile.
    m_pressed = true;
    m_heldPixel = *pixel;
    SetCapture(window());
    if (m_events) {
        const HandlerInputScope handler;
        m_events->pointerPressed(*pixel, m_image->size,
                                 static_cast<double>(m_image->size.width) / shown.width, now());
    }
}

void ScreenPreviewWin32::heldPointerMoved(LPARAM point) {
    const std::optional<PixelPoint> pixel = clampedPixelAt(point);
    if (!pixel) {
        // The image went while held: nothing left to drag on.
        pressLost();
        return;
    }
    if (*pixel == m_heldPixel)
        return;
    m_heldPixel = *pixel;
    if (m_events) {
        const HandlerInputScope handler;
        m_events->pointerMoved(*pixel, now());
    }
}

void ScreenPreviewWin32::released(LPARAM point) {
    if (!m_pressed)
        return;
    const std::optional<PixelPoint> pixel = clampedPixelAt(point);
    // Not pressed any more before the capture goes, which is no loss then.
    m_pressed = false;
    if (GetCapture() == window())
        ReleaseCapture();
    if (!m_events)
        return;
    const HandlerInputScope handler;
    if (pixel)
        m_events->pointerReleased(*pixel, now());
    else
        m_events->pointerCancelled();
}

void ScreenPreviewWin32::pressLost() {
    if (!m_pressed)
        return;
    m_pressed = false;
    if (GetCapture() == window())
        ReleaseCapture();
    if (m_events)
        m_events->pointerCancelled();
}

void ScreenPreviewWin32::wheel(WPARAM wParam, LPARAM screenPoint) {
    POINT point{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
    ScreenToClient(window(), &point);
    const std::optional<PixelPoint> pixel = pixelAt(MAKELPARAM(point.x, point.y));
    if (!pixel) {
        m_wheelRest = 0;
        return;
    }
    // Fine wheels turn less than a notch at a time: whole notches only.
    m_wheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
    const int steps = m_wheelRest / WHEEL_DELTA;
    m_wheelRest -= steps * WHEEL_DELTA;
    if (steps != 0 && m_events) {
        const HandlerInputScope handler;
        m_events->wheelTurned(steps, *pixel, m_image->size, now());
    }
}

void ScreenPreviewWin32::paint() {
    PAINTSTRUCT paintStruct{};
    HDC context = BeginPaint(window(), &paintStruct);
    RECT client{};
    GetClientRect(window(), &client);
    const PixelRect area = imageArea();
    const RECT areaRect = toRect(area);

    // The row's band; its controls are child windows of their own.
    const RECT row{0, 0, client.right, area.top};
    FillRect(context, &row, GetSysColorBrush(COLOR_BTNFACE));
    if (m_image) {
        PixelRect shown = fittedImageRect(m_image->size, {area.width, area.height});
        shown.left += area.left;
        shown.top += area.top;
        const RECT shownRect = toRect(shown);
        // The bars around the image, then the image; no pixel is painted twice.
        const int saved = SaveDC(context);
        ExcludeClipRect(context, shownRect.left, shownRect.top, shownRect.right, shownRect.bottom);
        FillRect(context, &areaRect, m_barBrush.get());
        RestoreDC(context, saved);
        const BitmapContext source(context, m_image->bitmap.get());
        // Shrunk, each window pixel averages the image pixels it covers;
        // enlarged, each image pixel stays one sharp block, which also costs
        // the least for the live screen.
        if (shown.width < m_image->size.width) {
            SetStretchBltMode(context, HALFTONE);
            SetBrushOrgEx(context, 0, 0, nullptr);
        } else {
            SetStretchBltMode(context, COLORONCOLOR);
        }
        StretchBlt(context, shown.left, shown.top, shown.width, shown.height, source.get(), 0, 0,
                   m_image->size.width, m_image->size.height, SRCCOPY);
    } else {
        FillRect(context, &areaRect, m_barBrush.get());
    }
    // The status line's band; its text is a child window of its own.
    const RECT status{0, area.top + area.height, client.right, client.bottom};
    FillRect(context, &status, GetSysColorBrush(COLOR_BTNFACE));
    EndPaint(window(), &paintStruct);
}

} // namespace tapdeck::win32
