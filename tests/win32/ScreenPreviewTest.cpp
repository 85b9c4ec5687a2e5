// The screen window: a capture opens it beside the main dialog without
// taking the keys from it, it draws the image or live frame where the core
// says under its row of controls, and hands the core what the user does
// there: presses, drags and the wheel in image pixels, the row's buttons,
// Enter and Esc, its coming and going, each frame's painting. Files it cannot
// show put a line in the image's place.

#include "ModalScript.h"
#include "WiredMainWindow.h"
#include "core/adb/AdbCommand.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/Strings.h"
#include "core/input/DeviceKey.h"
#include "core/preview/PreviewGeometry.h"
#include "core/preview/PreviewTexts.h"
#include "core/ui/ScreenEvents.h"
#include "fixtures/StandInTool.h"
#include "fixtures/TestFolder.h"
#include "platform/win32/ComRef.h"
#include "platform/win32/KernelHandle.h"
#include "platform/win32/ScreenPreviewWin32.h"
#include "platform/win32/ToolRunnerWin32.h"
#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowDpi.h"
#include "platform/win32/WindowText.h"

#include <dlgs.h>
#include <gtest/gtest.h>
#include <wincodec.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tapdeck::win32::test {
namespace {

// The test card's colour at an image pixel: red across, green down, so that
// a flipped, shifted or badly strided image shows at any pixel.
COLORREF cardColour(int x, int y) {
    return RGB(x % 256, (y / 2) % 256, 77);
}

// A PNG made by WIC's own encoder: width × height pixels of format, each row
// filled by fillRow (pixel bytes, as format lays them out). Empty when WIC
// would not make it.
std::string encodePng(UINT width, UINT height, const GUID& format, UINT bitsPerPixel,
                      const std::function<void(UINT, std::vector<BYTE>&)>& fillRow) {
    ComRef<IWICImagingFactory> factory;
    ComRef<IStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> options;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put())) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) ||
        FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.put(), options.put())) ||
        FAILED(frame->Initialize(options.get())) || FAILED(frame->SetSize(width, height)))
        return {};
    GUID chosen = format;
    if (FAILED(frame->SetPixelFormat(&chosen)) || chosen != format)
        return {};
    const UINT stride = (width * bitsPerPixel + 7) / 8;
    // A band of rows at a time keeps a large image's memory small.
    constexpr UINT kBand = 256;
    std::vector<BYTE> band;
    std::vector<BYTE> row(stride);
    for (UINT top = 0; top < height; top += kBand) {
        const UINT rows = std::min(kBand, height - top);
        band.clear();
        for (UINT y = top; y < top + rows; ++y) {
            fillRow(y, row);
            band.insert(band.end(), row.begin(), row.end());
        }
        if (FAILED(frame->WritePixels(rows, stride, static_cast<UINT>(band.size()), band.data())))
            return {};
    }
    if (FAILED(frame->Commit()) || FAILED(encoder->Commit()))
        return {};
    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(stream.get(), &memory)))
        return {};
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* bytes = static_cast<const char*>(GlobalLock(memory));
    std::string png(bytes, static_cast<std::size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
    return png;
}

std::string cardPng(UINT width, UINT height) {
    return encodePng(
        width, height, GUID_WICPixelFormat24bppBGR, 24, [](UINT y, std::vector<BYTE>& row) {
            for (std::size_t x = 0; x < row.size() / 3; ++x) {
                const COLORREF colour = cardColour(static_cast<int>(x), static_cast<int>(y));
                row[3 * x] = GetBValue(colour);
                row[3 * x + 1] = GetGValue(colour);
                row[3 * x + 2] = GetRValue(colour);
            }
        });
}

// A plain black-and-white PNG, small on disk whatever its size.
std::string plainPng(UINT width, UINT height) {
    return encodePng(width, height, GUID_WICPixelFormatBlackWhite, 1,
                     [](UINT, std::vector<BYTE>& row) { std::fill(row.begin(), row.end(), 0); });
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

// png with the size its header declares changed, and the header's checksum
// mended, so that only the size is wrong.
std::string withDeclaredSize(std::string png, std::uint32_t width, std::uint32_t height) {
    // Signature (8), then the IHDR chunk: length (4), type (4), width, height.
    putBigEndian(png, 16, width);
    putBigEndian(png, 20, height);
    putBigEndian(png, 29, crc32(std::string_view(png).substr(12, 17)));
    return png;
}

PixelSize clientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

// The window resized so that its client area is width × height.
void resizeClient(HWND window, int width, int height) {
    RECT bounds{0, 0, width, height};
    AdjustWindowRectEx(&bounds, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(window);
}

LPARAM at(int x, int y) {
    return MAKELPARAM(x, y);
}

void click(HWND window, int x, int y) {
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    SendMessageW(window, WM_LBUTTONUP, 0, at(x, y));
}

COLORREF pixelOf(HWND window, int x, int y) {
    HDC context = GetDC(window);
    const COLORREF colour = GetPixel(context, x, y);
    ReleaseDC(window, context);
    return colour;
}

RECT workArea(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

// Clicks (times in a row, a double click for 2) at a point of the screen
// through the system's input queue, as the user's mouse would.
void clickAt(POINT screen, int times = 1) {
    std::vector<INPUT> inputs(1 + 2 * static_cast<std::size_t>(times));
    for (INPUT& input : inputs)
        input.type = INPUT_MOUSE;
    inputs[0].mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    inputs[0].mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    for (std::size_t i = 1; i < inputs.size(); ++i)
        inputs[i].mi.dwFlags = i % 2 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// What reached the core from the screen window, a line each, marked when it
// came while a run was waiting; onFrameShown looks at the window as
// frameShown comes.
class RecordingEvents final : public ScreenEvents {
public:
    std::vector<std::string> lines;
    std::vector<TimePoint> times;
    bool running = false;
    std::function<void()> onFrameShown;

    std::vector<std::string> take() { return std::exchange(lines, {}); }

    void pointerPressed(PixelPoint pixel, PixelSize image, double imagePixelsPerViewPixel,
                        TimePoint at) override {
        char scale[32];
        std::snprintf(scale, sizeof scale, " x%.2f", imagePixelsPerViewPixel);
        add("pressed " + text(pixel) + " of " + text(image) + scale, at);
    }
    void pointerMoved(PixelPoint pixel, TimePoint at) override { add("moved " + text(pixel), at); }
    void pointerReleased(PixelPoint pixel, TimePoint at) override {
        add("released " + text(pixel), at);
    }
    void pointerCancelled() override { add("cancelled"); }
    void wheelTurned(int steps, PixelPoint pixel, PixelSize image, TimePoint at) override {
        add("wheel " + std::to_string(steps) + " at " + text(pixel) + " of " + text(image), at);
    }
    void liveToggled(bool live) override { add(live ? "live on" : "live off"); }
    void keyClicked(DeviceKey key) override { add("key " + std::to_string(keyCode(key))); }
    void textSent(TextView sent) override { add("text " + encodeUtf8Lossy(sent)); }
    void recordClicked() override { add("record"); }
    void stopClicked() override { add("stop"); }
    void playClicked() override { add("play"); }
    void onScreenChanged(bool onScreen) override { add(onScreen ? "on screen" : "off screen"); }
    void frameShown() override {
        add("frame shown");
        if (onFrameShown)
            onFrameShown();
    }

private:
    static std::string text(PixelPoint point) {
        return std::to_string(point.x) + "," + std::to_string(point.y);
    }
    static std::string text(PixelSize size) {
        return std::to_string(size.width) + "x" + std::to_string(size.height);
    }
    void add(std::string line, std::optional<TimePoint> at = std::nullopt) {
        if (running)
            line += " during the run";
        lines.push_back(std::move(line));
        if (at)
            times.push_back(*at);
    }
};

// Dispatches this thread's messages until done() or the time is up.
void pumpMessages(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + limit;
    MSG message{};
    while (!done() && std::chrono::steady_clock::now() < until) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// A plain shown window of the thread that counts the clicks it gets.
class ClickCounter {
public:
    ClickCounter(const wchar_t* className, RECT place) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &ClickCounter::procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(WS_EX_NOACTIVATE, className, L"", WS_POPUP | WS_VISIBLE,
                                   place.left, place.top, place.right, place.bottom, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_clicks));
    }
    ~ClickCounter() { DestroyWindow(m_window); }
    ClickCounter(const ClickCounter&) = delete;
    ClickCounter& operator=(const ClickCounter&) = delete;
    [[nodiscard]] HWND window() const { return m_window; }
    [[nodiscard]] int clicks() const { return m_clicks; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_LBUTTONDOWN)
            if (auto* clicks = reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                ++*clicks;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND m_window = nullptr;
    int m_clicks = 0;
};

// The preview's texts, as its child windows hold them: the status line, and
// the line in the image's place while that is shown.
HWND statusLineOf(HWND preview) {
    return GetDlgItem(preview, ScreenPreviewWin32::kStatusLineId);
}
Text statusText(HWND preview) {
    return windowText(statusLineOf(preview));
}
Text messageText(HWND preview) {
    HWND message = GetDlgItem(preview, ScreenPreviewWin32::kMessageId);
    return IsWindowVisible(message) ? windowText(message) : Text();
}

RECT boundsIn(HWND parent, HWND child) {
    RECT bounds{};
    GetWindowRect(child, &bounds);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

// Whether the child's text, wrapped as it wraps it, fits in it whole.
::testing::AssertionResult textFits(HWND child, UINT align) {
    const std::wstring text = toWideString(windowText(child));
    RECT client{};
    GetClientRect(child, &client);
    HDC context = GetDC(child);
    const HGDIOBJ previous =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
    RECT needed = client;
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &needed,
              align | DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(context, previous);
    ReleaseDC(child, context);
    if (!IsWindowVisible(child) || needed.bottom > client.bottom || needed.right > client.right)
        return ::testing::AssertionFailure()
               << "\"" << encodeUtf8Lossy(fromWideString(text)) << "\" needs " << needed.right
               << " x " << needed.bottom << " in " << client.right << " x " << client.bottom
               << (IsWindowVisible(child) ? "" : ", hidden");
    return ::testing::AssertionSuccess();
}

// The status line band's top: the lowest row above which column 0 is no
// longer the band's colour.
int statusTop(HWND preview) {
    const COLORREF band = GetSysColor(COLOR_BTNFACE);
    const PixelSize client = clientSize(preview);
    int top = client.height;
    while (top > 0 && pixelOf(preview, 0, top - 1) == band)
        --top;
    return top;
}

// The row's band's bottom: the first row from the top where column 0 is no
// longer the band's colour.
int rowBottom(HWND preview) {
    const COLORREF band = GetSysColor(COLOR_BTNFACE);
    const PixelSize client = clientSize(preview);
    int bottom = 0;
    while (bottom < client.height && pixelOf(preview, 0, bottom) == band)
        ++bottom;
    return bottom;
}

// The room between the row and the status line, as painted.
PixelRect imageAreaOf(HWND preview) {
    const int top = rowBottom(preview);
    return {0, top, clientSize(preview).width, statusTop(preview) - top};
}

// Where an image of that size is drawn, client coordinates.
PixelRect shownImage(HWND preview, PixelSize image) {
    const PixelRect area = imageAreaOf(preview);
    PixelRect shown = fittedImageRect(image, {area.width, area.height});
    shown.left += area.left;
    shown.top += area.top;
    return shown;
}

// The window resized so that its image area is as high as that; as wide as
// the row lets it.
void resizeImageArea(HWND preview, int width, int height) {
    for (int round = 0; round < 2; ++round) {
        const PixelSize client = clientSize(preview);
        resizeClient(preview, width, height + client.height - imageAreaOf(preview).height);
        UpdateWindow(preview);
    }
}

// The row's control with that text.
HWND rowControl(HWND preview, TextView text) {
    return FindWindowExW(preview, nullptr, nullptr, toWideString(text).c_str());
}

// The right end of the row's last control.
int rowRight(HWND preview) {
    int right = 0;
    for (HWND child = GetWindow(preview, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (child != statusLineOf(preview) &&
            child != GetDlgItem(preview, ScreenPreviewWin32::kMessageId))
            right = std::max<int>(right, boundsIn(preview, child).right);
    return right;
}

// The screen window beside the main dialog, never over it, where the work
// area leaves room on either side; where it leaves none, at the work area's
// right edge.
::testing::AssertionResult besideTheMainDialog(HWND main, HWND preview);

// Whether the two windows' frames share any pixel.
bool overlap(HWND one, HWND other) {
    RECT oneBounds{};
    RECT otherBounds{};
    RECT common{};
    GetWindowRect(one, &oneBounds);
    GetWindowRect(other, &otherBounds);
    return IntersectRect(&common, &oneBounds, &otherBounds);
}

// A capture opens the screen window beside the main dialog without taking
// the keys from it, the image at its own size under the row of controls;
// presses on it reach the core as image pixels, Esc is "정지", and the close
// box hides it until the window menu brings it back.
::testing::AssertionResult besideTheMainDialog(HWND main, HWND preview) {
    RECT mainBounds{};
    RECT bounds{};
    GetWindowRect(main, &mainBounds);
    GetWindowRect(preview, &bounds);
    const RECT work = workArea(preview);
    const LONG width = bounds.right - bounds.left;
    const bool room =
        work.right - mainBounds.right >= width || mainBounds.left - work.left >= width;
    if (room ? !overlap(main, preview) : bounds.right == work.right)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at " << bounds.left << ".." << bounds.right << " beside " << mainBounds.left << ".."
           << mainBounds.right << " in " << work.left << ".." << work.right;
}

TEST(ScreenPreviewTest, CaptureShowsTheImageUnderTheRowAndPressesReachTheCore) {
    WiredMainWindow wired;
    RecordingEvents events;
    wired.preview.bind(events);
    const std::string card = cardPng(200, 400);
    ASSERT_FALSE(card.empty());
    wired.runner.answersLikeAdb->streamedBytes = card;
    HWND main = nullptr;
    HWND preview = nullptr;
    PixelSize client;
    ModalScript script;
    whenMainShown(script, wired, [&](HWND window) {
        main = window;
        wired.dialog.refreshList();
        SendMessageW(wired.control(kDeviceListId), LB_SETSEL, TRUE, 0);
        wired.dialog.selectionChanged();
        SendMessageW(wired.control(kCaptureId), BM_CLICK, 0, 0);

        preview = wired.preview.window();
        ASSERT_TRUE(preview && IsWindowVisible(preview));
        EXPECT_EQ(GetWindow(preview, GW_OWNER), main);
        // The keys stay with the main dialog.
        EXPECT_EQ(GetActiveWindow(), main);
        EXPECT_EQ(toWideString(windowText(preview)), L"Tapdeck 시험 - 화면");
        ASSERT_EQ(wired.preview.shownSize(), (PixelSize{200, 400}));
        EXPECT_TRUE(messageText(preview).empty());
        EXPECT_EQ(events.take(), (std::vector<std::string>{"on screen"}));

        // Small enough to show at its own size, under the whole row of
        // controls, with the status line under it, beside the main dialog.
        client = clientSize(preview);
        const PixelRect area = imageAreaOf(preview);
        EXPECT_EQ(area.height, 400);
        EXPECT_GE(area.top, boundsIn(preview, rowControl(preview, strings::kLiveToggle)).bottom);
        EXPECT_LE(rowRight(preview), client.width);
        const int statusHeight = client.height - area.top - area.height;
        EXPECT_GT(statusHeight, 8);
        EXPECT_LT(statusHeight, 60);
        EXPECT_TRUE(besideTheMainDialog(main, preview));
        const PixelRect shown = shownImage(preview, {200, 400});
        EXPECT_EQ(shown.width, 200);

        // Drawn the right way up, pixel for pixel, between bars.
        for (const POINT point :
             {POINT{0, 0}, POINT{37, 121}, POINT{199, 0}, POINT{0, 399}, POINT{199, 399}})
            EXPECT_EQ(pixelOf(preview, shown.left + point.x, shown.top + point.y),
                      cardColour(point.x, point.y))
                << point.x << "," << point.y;
        if (shown.left > 0) {
            EXPECT_EQ(pixelOf(preview, shown.left - 1, shown.top + 100), RGB(64, 64, 64));
        }

        // The line under the image follows the pointer.
        EXPECT_EQ(statusText(preview), Text(strings::kPreviewHint));
        SendMessageW(preview, WM_MOUSEMOVE, 0, at(shown.left + 37, shown.top + 121));
        EXPECT_EQ(statusText(preview), statusLine({PixelPoint{37, 121}, {200, 400}, 0, {}, {}}));
        SendMessageW(preview, WM_MOUSEMOVE, 0, at(100, client.height - statusHeight / 2));
        EXPECT_EQ(statusText(preview), Text(strings::kPreviewHint));
        SendMessageW(preview, WM_MOUSELEAVE, 0, 0);

        // A press on the image is the image's pixel; on the bars, nothing.
        const std::size_t runs = wired.runner.commands.size();
        click(preview, shown.left + 37, shown.top + 121);
        click(preview, shown.left - 1, shown.top + 121);
        EXPECT_EQ(events.take(),
                  (std::vector<std::string>{"pressed 37,121 of 200x400 x1.00", "released 37,121"}));
        EXPECT_EQ(wired.runner.commands.size(), runs) << "the window ran something by itself";

        // Esc in the screen window is "정지"; the window stays.
        SetFocus(preview);
        SendMessageW(preview, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_EQ(events.take(), (std::vector<std::string>{"stop"}));
        EXPECT_TRUE(wired.preview.isOpen());
        // The close box hides it, and the main dialog stays.
        SendMessageW(preview, WM_CLOSE, 0, 0);
        EXPECT_FALSE(wired.preview.isOpen());
        EXPECT_TRUE(IsWindowVisible(main));
        EXPECT_EQ(events.take(), (std::vector<std::string>{"off screen"}));

        // The low four bits are Windows' own.
        PostMessageW(main, WM_SYSCOMMAND, kPreviewCommand | 0x3, 0);
    });
    script.step(
        "preview again from the window menu", [&] { return whenVisible(wired.preview.window()); },
        [&](HWND window) {
            EXPECT_EQ(GetWindow(window, GW_OWNER), main);
            EXPECT_EQ(wired.preview.shownSize(), (PixelSize{200, 400}));
            EXPECT_EQ(clientSize(window), client);
            EXPECT_EQ(events.take(), (std::vector<std::string>{"on screen"}));
            PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
        });
    EXPECT_EQ(wired.window.run(), IDCANCEL);
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
    // Gone with its owner.
    EXPECT_EQ(wired.preview.window(), nullptr);
}

// "화면 보기" before any capture: a window the size of the line that says so
// and of the row, beside the main dialog and never over it.
TEST(ScreenPreviewTest, NothingCapturedYetOpensASmallWindowBesideTheMainDialog) {
    WiredMainWindow wired;
    HWND main = nullptr;
    ModalScript script;
    whenMainShown(script, wired, [&](HWND window) {
        main = window;
        PostMessageW(window, WM_SYSCOMMAND, kPreviewCommand, 0);
    });
    script.step(
        "preview", [&] { return whenVisible(wired.preview.window()); },
        [&](HWND preview) {
            const RECT work = workArea(preview);
            EXPECT_TRUE(besideTheMainDialog(main, preview));
            RECT previewBounds{};
            GetWindowRect(preview, &previewBounds);
            const int frameWidth =
                (previewBounds.right - previewBounds.left) - clientSize(preview).width;
            EXPECT_LE(
                previewBounds.right - previewBounds.left,
                std::max<int>((work.right - work.left) / 2, rowRight(preview) + 16 + frameWidth));
            EXPECT_LE(previewBounds.bottom - previewBounds.top, (work.bottom - work.top) / 3);
            EXPECT_EQ(wired.preview.shownSize(), std::nullopt);
            EXPECT_EQ(messageText(preview), nothingCapturedLine());
            EXPECT_TRUE(textFits(GetDlgItem(preview, ScreenPreviewWin32::kMessageId), DT_CENTER));
            PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
        });
    wired.window.run();
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
}

// Every show fits the window to the image it shows, whatever size the window
// was given meanwhile: the image at its own size under the row, its corners
// drawn where the fitted image's are.
TEST(ScreenPreviewTest, EachShowFitsTheWindowToTheNewImagesAspect) {
    const fixtures::TestFolder folder;
    ScreenPreviewWin32 preview([] { return HWND{}; });
    const auto fitsAtItsOwnSize = [&](int width, int height) {
        HWND window = preview.window();
        ASSERT_TRUE(window);
        UpdateWindow(window);
        EXPECT_EQ(imageAreaOf(window).height, height);
        const PixelRect shown = shownImage(window, {width, height});
        EXPECT_EQ(shown.width, width);
        for (const POINT point :
             {POINT{0, 0}, POINT{width - 1, 0}, POINT{0, height - 1}, POINT{width - 1, height - 1}})
            EXPECT_EQ(pixelOf(window, shown.left + point.x, shown.top + point.y),
                      cardColour(point.x, point.y))
                << point.x << "," << point.y;
    };
    folder.write("tall.png", cardPng(200, 400));
    folder.write("wide.png", cardPng(800, 200));
    preview.show(u"tall.png", u"미리 보기");
    {
        SCOPED_TRACE("the first");
        fitsAtItsOwnSize(200, 400);
    }
    preview.show(u"wide.png", u"미리 보기");
    {
        SCOPED_TRACE("another aspect");
        fitsAtItsOwnSize(800, 200);
        EXPECT_EQ(clientSize(preview.window()).width, 800) << "wider than the row";
    }
    // The user made it another size; the next capture of the same size.
    resizeClient(preview.window(), 900, 700);
    preview.show(u"wide.png", u"미리 보기");
    {
        SCOPED_TRACE("after the user's resize");
        fitsAtItsOwnSize(800, 200);
    }
    preview.show(u"missing.png", u"미리 보기");
    preview.show(u"tall.png", u"미리 보기");
    {
        SCOPED_TRACE("after a file that was no image");
        fitsAtItsOwnSize(200, 400);
    }
}

// A preview with no owner showing a 200 by 400 capture from a scratch folder.
struct ShownCapture {
    ShownCapture() {
        folder.write("screen.bmp", cardPng(200, 400));
        preview.bind(events);
        preview.show(u"screen.bmp", u"미리 보기");
        events.take();
    }
    const fixtures::TestFolder folder;
    RecordingEvents events;
    ScreenPreviewWin32 preview{[] { return HWND{}; }};
};

// The status line wraps rather than being cut off, with the count, the live
// rate and a long notice in it, and keeps clear of the image; the notice goes
// once the pointer moves, the count and the rate stay.
TEST(ScreenPreviewTest, StatusLineWrapsWholeUnderTheImage) {
    ShownCapture shown;
    ScreenPreviewWin32& preview = shown.preview;
    HWND window = preview.window();
    ASSERT_TRUE(window);
    const Text notice = Text(strings::kPreviewBusy) + u" " + strings::kPreviewBusy + u" " +
                        strings::kPreviewBusy + u" " + strings::kPreviewBusy;
    preview.setSelectedCount(3);
    preview.setLiveStatus(u"12 fps");
    preview.tell(notice);
    const PixelSize image{200, 400};
    HWND line = statusLineOf(window);
    int lines = 0;
    for (const int height : {200, 400}) {
        SCOPED_TRACE(height);
        // As narrow as the row lets it be.
        resizeImageArea(window, 1, height);
        const PixelRect picture = shownImage(window, image);
        for (const std::optional<PixelPoint> pixel :
             {std::optional<PixelPoint>(), std::optional<PixelPoint>(PixelPoint{199, 399})}) {
            if (pixel) // the pointer comes, and the notice goes
                SendMessageW(window, WM_MOUSEMOVE, 0,
                             at(picture.left + picture.width - 1, picture.top + height - 1));
            EXPECT_EQ(statusText(window),
                      statusLine({pixel, image, 3, u"12 fps", pixel ? Text() : notice}));
            EXPECT_TRUE(textFits(line, DT_LEFT));
            // Under the image, all of which is still shown.
            const PixelRect area = imageAreaOf(window);
            EXPECT_EQ(area.height, height);
            EXPECT_GE(boundsIn(window, line).top, area.top + height);
            EXPECT_LE(boundsIn(window, line).bottom, clientSize(window).height);
        }
        SendMessageW(window, WM_MOUSELEAVE, 0, 0);
        preview.tell(notice);
        lines = (boundsIn(window, line).bottom - boundsIn(window, line).top);
    }
    // The notice four times over takes more than one line at the row's width.
    preview.tell(u"");
    preview.setLiveStatus(u"");
    preview.setSelectedCount(1);
    EXPECT_EQ(statusText(window), Text(strings::kPreviewHint));
    EXPECT_TRUE(textFits(line, DT_LEFT));
    EXPECT_LT(boundsIn(window, line).bottom - boundsIn(window, line).top, lines);
}

// A press on the screen window while another action waits for adb reaches
// the core at once, during the wait (the core then drops it and says so),
// instead of running after it; input for any other window still waits for
// the handler's end.
TEST(ScreenPreviewTest, PressesDuringAnotherActionsWaitReachTheCoreAtOnceOtherInputWaits) {
    ShownCapture shownCapture;
    RecordingEvents& events = shownCapture.events;
    HWND window = shownCapture.preview.window();
    ASSERT_TRUE(window);
    const ClickCounter other(L"TapdeckOtherWindow", {700, 600, 200, 100});
    ASSERT_TRUE(other.window());

    const PixelRect shown = shownImage(window, {200, 400});
    POINT target{shown.left + 37, shown.top + 121};
    ClientToScreen(window, &target);
    POINT elsewhere{50, 50};
    ClientToScreen(other.window(), &elsewhere);
    clickAt(target);
    pumpMessages(std::chrono::milliseconds(1000), [&] { return events.lines.size() >= 2; });
    if (events.lines.empty())
        GTEST_SKIP() << "synthetic mouse input does not reach a window here";
    events.take();

    fixtures::installStandIn(shownCapture.folder, {.kind = fixtures::StandIn::Kind::HangWithChild});
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        clickAt(target, 2);
        clickAt(elsewhere);
    });
    {
        const HandlerInputScope handler;
        events.running = true;
        const RunResult result =
            ToolRunnerWin32().run(tapCommand(u"serial", 1, 2), std::chrono::milliseconds(2500));
        user.join();
        EXPECT_EQ(result.outcome, RunOutcome::TimedOut);
        EXPECT_EQ(other.clicks(), 0) << "a click on another window came in during the run";
        events.running = false;
    }
    pumpMessages(std::chrono::milliseconds(500), [&] { return other.clicks() > 0; });
    const std::string press = "pressed 37,121 of 200x400 x1.00 during the run";
    const std::string release = "released 37,121 during the run";
    EXPECT_EQ(events.take(), (std::vector<std::string>{press, release, press, release}));
    EXPECT_EQ(other.clicks(), 1) << "the other window's click was lost";
}

// A large screen is shown scaled down to fit the work area with its aspect,
// and a press still lands on the image pixels at either edge, telling how
// many image pixels a window pixel spans.
TEST(ScreenPreviewTest, LargeImageOpensScaledDownWithItsAspect) {
    const fixtures::TestFolder folder;
    const std::string card = cardPng(1080, 2400);
    ASSERT_FALSE(card.empty());
    folder.write("screen.bmp", card);
    RecordingEvents events;
    ScreenPreviewWin32 preview([] { return HWND{}; });
    preview.bind(events);
    preview.show(u"screen.bmp", u"미리 보기");
    HWND window = preview.window();
    ASSERT_TRUE(window);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    EXPECT_LE(bounds.bottom - bounds.top, (monitor.rcWork.bottom - monitor.rcWork.top) * 4 / 5);
    EXPECT_GE(bounds.top, monitor.rcWork.top);
    EXPECT_LE(bounds.bottom, monitor.rcWork.bottom);

    // The image fills the room's height, its aspect kept to a pixel.
    const PixelRect area = imageAreaOf(window);
    const PixelRect shown = shownImage(window, {1080, 2400});
    ASSERT_GT(area.height, 100);
    EXPECT_LT(area.height, 2400);
    EXPECT_EQ(shown.height, area.height);
    EXPECT_NEAR(shown.height * 1080.0 / 2400.0, shown.width, 1.0);
    EXPECT_NE(pixelOf(window, shown.left + shown.width / 2, area.top + area.height / 2),
              RGB(64, 64, 64));

    events.take();
    click(window, shown.left, shown.top);
    click(window, shown.left + shown.width - 1, shown.top + shown.height - 1);
    char scale[32];
    std::snprintf(scale, sizeof scale, " x%.2f", 1080.0 / shown.width);
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{
                  "pressed 0,0 of 1080x2400" + std::string(scale), "released 0,0",
                  "pressed 1079,2399 of 1080x2400" + std::string(scale), "released 1079,2399"}));
}

// The left button's messages over the image become the core's press, moves
// and release in image pixels: the pointer kept inside the image while held,
// nothing for presses over the bars or moves without a press, and a press
// whose capture goes is cancelled.
TEST(ScreenPreviewTest, PointerMessagesBecomeImagePixelEvents) {
    ShownCapture shownCapture;
    RecordingEvents& events = shownCapture.events;
    HWND window = shownCapture.preview.window();
    ASSERT_TRUE(window);
    const PixelRect shown = shownImage(window, {200, 400});
    ASSERT_EQ(shown.width, 200);
    ASSERT_GT(shown.left, 40) << "no bar to press on beside the image";

    // A step: a message at a point given from the image's top left corner;
    // kLose takes the capture away.
    constexpr UINT kLose = 0;
    struct Step {
        UINT message;
        int x = 0;
        int y = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> events;
    };
    const std::string press = " of 200x400 x1.00";
    const Case cases[] = {
        {"a click",
         {{WM_LBUTTONDOWN, 37, 121}, {WM_LBUTTONUP, 37, 121}},
         {"pressed 37,121" + press, "released 37,121"}},
        {"a double click",
         {{WM_LBUTTONDOWN, 5, 6},
          {WM_LBUTTONUP, 5, 6},
          {WM_LBUTTONDBLCLK, 5, 6},
          {WM_LBUTTONUP, 5, 6}},
         {"pressed 5,6" + press, "released 5,6", "pressed 5,6" + press, "released 5,6"}},
        {"a drag that leaves the image on every side",
         {{WM_LBUTTONDOWN, 10, 10},
          {WM_MOUSEMOVE, 10, 10},
          {WM_MOUSEMOVE, 50, 60},
          {WM_MOUSEMOVE, -40, 300},
          {WM_MOUSEMOVE, 250, -5},
          {WM_LBUTTONUP, 500, 900}},
         {"pressed 10,10" + press, "moved 50,60", "moved 0,300", "moved 199,0",
          "released 199,399"}},
        {"a press on the bar",
         {{WM_LBUTTONDOWN, -10, 100}, {WM_MOUSEMOVE, 5, 5}, {WM_LBUTTONUP, 5, 5}},
         {}},
        {"moves and a release without a press", {{WM_MOUSEMOVE, 5, 5}, {WM_LBUTTONUP, 5, 5}}, {}},
        {"a press whose capture goes",
         {{WM_LBUTTONDOWN, 7, 8}, {kLose}, {WM_MOUSEMOVE, 9, 9}, {WM_LBUTTONUP, 9, 9}},
         {"pressed 7,8" + press, "cancelled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.times.clear();
        const auto before = std::chrono::steady_clock::now();
        for (const Step& step : c.steps) {
            if (step.message == kLose)
                ReleaseCapture();
            else
                SendMessageW(window, step.message, step.message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                             at(shown.left + step.x, shown.top + step.y));
        }
        const auto after = std::chrono::steady_clock::now();
        EXPECT_EQ(events.take(), c.events);
        EXPECT_NE(GetCapture(), window) << "the capture was kept";
        // Each when it happened, in order.
        EXPECT_TRUE(std::is_sorted(events.times.begin(), events.times.end()));
        for (const auto time : events.times) {
            EXPECT_GE(time, before);
            EXPECT_LE(time, after);
        }
    }

    // Half as large, a window pixel spans two image pixels, and both last
    // pixels are still reached.
    resizeImageArea(window, 1, 200);
    const PixelRect half = shownImage(window, {200, 400});
    ASSERT_EQ(half.height, 200);
    click(window, half.left, half.top);
    click(window, half.left + half.width - 1, half.top + half.height - 1);
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"pressed 0,0 of 200x400 x2.00", "released 0,0",
                                        "pressed 199,399 of 200x400 x2.00", "released 199,399"}));
}

// The wheel over the image turns in whole notches, the parts of one added up
// until they make one; its point comes in screen coordinates. Over the bars
// it turns nothing.
TEST(ScreenPreviewTest, WheelTurnsInWholeNotchesOverTheImage) {
    ShownCapture shownCapture;
    RecordingEvents& events = shownCapture.events;
    HWND window = shownCapture.preview.window();
    ASSERT_TRUE(window);
    const PixelRect shown = shownImage(window, {200, 400});
    struct Turn {
        int delta;
        int x;
        int y;
    };
    struct Case {
        const char* name;
        std::vector<Turn> turns;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a notch away", {{WHEEL_DELTA, 37, 121}}, {"wheel 1 at 37,121 of 200x400"}},
        {"two halves", {{60, 3, 4}, {60, 3, 4}}, {"wheel 1 at 3,4 of 200x400"}},
        {"two notches toward at once",
         {{-2 * WHEEL_DELTA, 199, 399}},
         {"wheel -2 at 199,399 of 200x400"}},
        {"over the bar", {{WHEEL_DELTA, -20, 100}}, {}},
        {"a half over the bar is not kept", {{60, -20, 100}, {60, 5, 5}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Turn& turn : c.turns) {
            POINT point{shown.left + turn.x, shown.top + turn.y};
            ClientToScreen(window, &point);
            SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(turn.delta)),
                         MAKELPARAM(point.x, point.y));
        }
        EXPECT_EQ(events.take(), c.events);
    }
}

// Each control of the row gives its event; "실시간" says how the user turned
// it, while the core's setLive says nothing back; Enter in "입력" sends its
// text, which stays; Esc anywhere in the window is "정지"; Tab goes along the
// row.
TEST(ScreenPreviewTest, RowControlsAndKeysGiveTheirEvents) {
    ShownCapture shownCapture;
    RecordingEvents& events = shownCapture.events;
    ScreenPreviewWin32& preview = shownCapture.preview;
    HWND window = preview.window();
    ASSERT_TRUE(window);
    HWND field = GetDlgItem(window, ScreenPreviewWin32::kTextFieldId);
    ASSERT_TRUE(field);
    SetWindowTextW(field, L"안녕 hello");
    preview.setMacroState(true, false);

    struct Case {
        const char16_t* button;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {strings::kLiveToggle, {"live on"}}, {strings::kLiveToggle, {"live off"}},
        {strings::kBackKey, {"key 4"}},      {strings::kHomeKey, {"key 3"}},
        {strings::kRecentsKey, {"key 187"}}, {strings::kSendText, {"text 안녕 hello"}},
        {strings::kRecordMacro, {"record"}}, {strings::kStopMacro, {"stop"}},
        {strings::kPlayMacro, {"play"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(encodeUtf8Lossy(c.button));
        HWND button = rowControl(window, c.button);
        ASSERT_TRUE(button);
        EXPECT_TRUE(IsWindowVisible(button));
        SendMessageW(button, BM_CLICK, 0, 0);
        EXPECT_EQ(events.take(), c.events);
    }
    EXPECT_EQ(toWideString(windowText(field)), L"안녕 hello");

    // The core's own word on "실시간" is shown and not echoed.
    HWND live = rowControl(window, strings::kLiveToggle);
    preview.setLive(true);
    EXPECT_EQ(SendMessageW(live, BM_GETCHECK, 0, 0), BST_CHECKED);
    preview.setLive(false);
    EXPECT_EQ(SendMessageW(live, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(events.take().empty());

    // Keys: Enter in the field sends, without a beep's character in it; Esc
    // in a control or the window itself stops.
    SetFocus(field);
    SendMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(field, WM_CHAR, L'\r', 0);
    SendMessageW(field, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageW(field, WM_CHAR, 0x1B, 0);
    SendMessageW(rowControl(window, strings::kHomeKey), WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(events.take(), (std::vector<std::string>{"text 안녕 hello", "stop", "stop", "stop"}));
    EXPECT_EQ(toWideString(windowText(field)), L"안녕 hello");
    // Enter on a button is its click.
    SendMessageW(rowControl(window, strings::kPlayMacro), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(events.take(), (std::vector<std::string>{"play"}));
    // Tab from the field goes to "보내기".
    SetFocus(field);
    SendMessageW(field, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), rowControl(window, strings::kSendText));
}

// "녹화" looks pressed while recording and "정지" can be pressed only while
// something records or plays; "반복" holds up to four digits, 1 at first.
TEST(ScreenPreviewTest, MacroControlsFollowTheCoresState) {
    ScreenPreviewWin32 preview([] { return HWND{}; });
    preview.show(u"missing.png", u"미리 보기");
    HWND window = preview.window();
    ASSERT_TRUE(window);
    HWND record = rowControl(window, strings::kRecordMacro);
    HWND stop = rowControl(window, strings::kStopMacro);
    EXPECT_FALSE(IsWindowEnabled(stop));
    struct Case {
        bool recording;
        bool playing;
        bool pushed;
        bool stoppable;
    };
    for (const Case& c : {Case{true, false, true, true}, Case{false, true, false, true},
                          Case{false, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.recording << c.playing);
        preview.setMacroState(c.recording, c.playing);
        EXPECT_EQ(SendMessageW(record, BM_GETCHECK, 0, 0) == BST_CHECKED, c.pushed);
        EXPECT_EQ(IsWindowEnabled(stop) != FALSE, c.stoppable);
    }
    // A click on "녹화" does not push it: the core says when it records.
    SendMessageW(record, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(record, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    EXPECT_EQ(preview.roundsText(), u"1");
    HWND rounds = GetDlgItem(window, ScreenPreviewWin32::kRoundsFieldId);
    EXPECT_TRUE(GetWindowLongW(rounds, GWL_STYLE) & ES_NUMBER);
    SendMessageW(rounds, EM_SETSEL, 0, -1);
    for (const wchar_t typed : std::wstring(L"12345"))
        SendMessageW(rounds, WM_CHAR, typed, 0);
    EXPECT_EQ(preview.roundsText(), u"1234");
}

// A live frame of 0xFFRRGGBB pixels.
LiveFrame pixelFrame(PixelSize size, std::vector<std::uint32_t> pixels) {
    return {size, std::make_shared<const std::vector<std::uint32_t>>(std::move(pixels)), nullptr};
}

LiveFrame pngFrame(std::string png) {
    return {{}, nullptr, std::make_shared<const std::string>(std::move(png))};
}

// Where the image pixel's middle lies in the window.
POINT middleOf(HWND window, PixelSize image, int x, int y) {
    const PixelRect shown = shownImage(window, image);
    return {shown.left + (2 * x + 1) * shown.width / (2 * image.width),
            shown.top + (2 * y + 1) * shown.height / (2 * image.height)};
}

// A frame's pixels are painted, each where the fitted image has it, and only
// then, through the queue, is the core told, once per frame; a frame of the
// same size keeps the window as the user sized it, another size refits it;
// a hidden window tells at once without being shown; a PNG frame is decoded
// from memory, and what is no image puts the line in its place.
TEST(ScreenPreviewTest, LiveFramesArePaintedThenToldOnce) {
    RecordingEvents events;
    ScreenPreviewWin32 preview([] { return HWND{}; });
    preview.bind(events);
    const PixelSize small{3, 2};
    const std::vector<std::uint32_t> colours{0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                             0xFF102030, 0xFFFFFFFF, 0xFF808000};
    const auto painted = [&](PixelSize size, const std::vector<std::uint32_t>& pixels) {
        std::vector<std::string> wrong;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * size.width + x)];
                const POINT point = middleOf(preview.window(), size, x, y);
                const COLORREF expected = RGB(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
                if (pixelOf(preview.window(), point.x, point.y) != expected)
                    wrong.push_back(std::to_string(x) + "," + std::to_string(y));
            }
        return wrong;
    };
    const auto frameShownCame = [&] {
        pumpMessages(std::chrono::milliseconds(2000), [&] { return !events.lines.empty(); });
        // And nothing more after it.
        pumpMessages(std::chrono::milliseconds(100), [] { return false; });
        return events.take();
    };
    const std::vector<std::string> once{"frame shown"};

    // Never shown: told at once, through the queue, and still not shown.
    preview.showFrame(pixelFrame(small, colours), u"실시간 화면");
    EXPECT_TRUE(events.lines.empty()) << "told from inside showFrame";
    EXPECT_EQ(frameShownCame(), once);
    EXPECT_FALSE(preview.isOpen());

    preview.show(u"missing.png", u"미리 보기");
    EXPECT_EQ(events.take(), (std::vector<std::string>{"on screen"}));
    HWND window = preview.window();
    std::vector<std::string> wrongWhenTold{"not told"};
    events.onFrameShown = [&] { wrongWhenTold = painted(small, colours); };
    preview.showFrame(pixelFrame(small, colours), u"실시간 화면");
    EXPECT_TRUE(events.lines.empty()) << "told from inside showFrame";
    EXPECT_EQ(frameShownCame(), once);
    EXPECT_EQ(wrongWhenTold, std::vector<std::string>{}) << "told before these were painted";
    EXPECT_EQ(preview.shownSize(), small);
    EXPECT_TRUE(messageText(window).empty());
    EXPECT_EQ(toWideString(windowText(window)), L"실시간 화면");
    events.onFrameShown = nullptr;

    // The same size again, the window sized by the user: kept as it is.
    resizeImageArea(window, 1, 300);
    const PixelSize userSized = clientSize(window);
    std::vector<std::uint32_t> others(colours.rbegin(), colours.rend());
    preview.showFrame(pixelFrame(small, others), u"실시간 화면");
    preview.showFrame(pixelFrame(small, colours), u"실시간 화면");
    EXPECT_EQ(frameShownCame(), (std::vector<std::string>{"frame shown", "frame shown"}));
    EXPECT_EQ(clientSize(window), userSized);
    EXPECT_EQ(painted(small, colours), std::vector<std::string>{});

    // A PNG of another size: decoded, and the window fitted to it.
    const std::string card = cardPng(200, 400);
    ASSERT_FALSE(card.empty());
    preview.showFrame(pngFrame(card), u"실시간 화면");
    EXPECT_EQ(frameShownCame(), once);
    EXPECT_EQ(preview.shownSize(), (PixelSize{200, 400}));
    EXPECT_EQ(imageAreaOf(window).height, 400);
    const PixelRect shown = shownImage(window, {200, 400});
    for (const POINT point : {POINT{0, 0}, POINT{37, 121}, POINT{199, 399}})
        EXPECT_EQ(pixelOf(window, shown.left + point.x, shown.top + point.y),
                  cardColour(point.x, point.y))
            << point.x << "," << point.y;

    // What is no image: the line in its place, and the core is told all the same.
    for (const LiveFrame& broken :
         {pngFrame("not a png"), pngFrame(card.substr(0, card.size() / 2)),
          pixelFrame({3, 3}, colours), LiveFrame{}}) {
        preview.showFrame(broken, u"실시간 화면");
        EXPECT_EQ(frameShownCame(), once);
        EXPECT_EQ(preview.shownSize(), std::nullopt);
        EXPECT_EQ(messageText(window), unreadableImageLine(u"실시간 화면"));
    }

    // Hidden: told without a painting, and not shown by the frame.
    preview.close();
    EXPECT_EQ(events.take(), (std::vector<std::string>{"off screen"}));
    preview.showFrame(pixelFrame(small, colours), u"실시간 화면");
    EXPECT_EQ(frameShownCame(), once);
    EXPECT_FALSE(IsWindowVisible(window));
}

// The core asks for frames only while the window is on the screen: shown,
// restored; hidden, minimised; each change told once.
TEST(ScreenPreviewTest, ComingOnAndOffTheScreenIsToldOnChangesOnly) {
    ShownCapture shownCapture;
    RecordingEvents& events = shownCapture.events;
    ScreenPreviewWin32& preview = shownCapture.preview;
    HWND window = preview.window();
    ASSERT_TRUE(window);
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> events;
    };
    const std::vector<std::string> on{"on screen"};
    const std::vector<std::string> off{"off screen"};
    const Case cases[] = {
        {"shown again while open", [&] { preview.show(u"screen.bmp", u"미리 보기"); }, {}},
        {"closed", [&] { preview.close(); }, off},
        {"closed again", [&] { preview.close(); }, {}},
        {"shown", [&] { preview.show(u"screen.bmp", u"미리 보기"); }, on},
        {"minimised", [&] { ShowWindow(window, SW_MINIMIZE); }, off},
        {"restored", [&] { ShowWindow(window, SW_RESTORE); }, on},
        {"maximised", [&] { ShowWindow(window, SW_MAXIMIZE); }, {}},
        {"the close box", [&] { SendMessageW(window, WM_CLOSE, 0, 0); }, off},
        {"shown from the close box", [&] { preview.show(u"screen.bmp", u"미리 보기"); }, on},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(events.take(), c.events);
    }
}

// The macro file dialogs open in the folder given, with the name suggested,
// for macro files; what the user picks comes back, a cancel is nothing, and
// the working folder never moves.
TEST(ScreenPreviewTest, MacroFileDialogsPickAPathInTheFolderAndKeepTheWorkingFolder) {
    const fixtures::TestFolder folder;
    const std::filesystem::path macros = folder.file(L"매크로");
    ASSERT_TRUE(CreateDirectoryW(macros.c_str(), nullptr));
    folder.write(L"매크로\\있는 것.txt", "tap 1 2\n");
    ScreenPreviewWin32 preview([] { return HWND{}; });
    preview.show(u"missing.png", u"미리 보기");
    HWND window = preview.window();
    ASSERT_TRUE(window);
    const std::filesystem::path working = std::filesystem::current_path();
    const Text macroFolder = fromWideString(macros.wstring());

    // The file dialog's name field: a combo box or an edit, by the system.
    const auto nameField = [](HWND dialog) {
        HWND field = GetDlgItem(dialog, cmb13);
        return field ? field : GetDlgItem(dialog, edt1);
    };
    struct Case {
        const char* name;
        bool save;
        std::wstring typed; // empty: keep what is there
        int button;
        std::optional<std::wstring> chosen;
    };
    const Case cases[] = {
        {"save as suggested", true, L"", IDOK, macros.wstring() + L"\\녹화 1.txt"},
        {"save cancelled", true, L"", IDCANCEL, std::nullopt},
        {"open a macro", false, L"있는 것.txt", IDOK, macros.wstring() + L"\\있는 것.txt"},
        {"open cancelled", false, L"", IDCANCEL, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring shownName;
        std::wstring filter;
        ModalScript script;
        script.step(
            "file dialog", [&] { return ownedDialog(window); },
            [&](HWND dialog) {
                HWND field = nameField(dialog);
                shownName = toWideString(windowText(field));
                filter = toWideString(windowText(GetDlgItem(dialog, cmb1)));
                if (!c.typed.empty())
                    SetWindowTextW(field, c.typed.c_str());
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, c.button)));
            });
        const std::optional<Text> chosen =
            c.save ? preview.chooseMacroToSave(macroFolder, u"녹화 1.txt")
                   : preview.chooseMacroToOpen(macroFolder);
        EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
        EXPECT_EQ(shownName, c.save ? L"녹화 1.txt" : L"");
        EXPECT_EQ(filter, L"매크로 파일 (*.txt)");
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
        if (chosen) {
            EXPECT_EQ(std::filesystem::path(toWideString(*chosen)),
                      std::filesystem::path(*c.chosen));
        }
        EXPECT_EQ(std::filesystem::current_path(), working);
    }
}

// Moved to a monitor of another scale, the line under the image gets a font
// for it and grows with it, and the window takes the place the system
// suggests.
TEST(ScreenPreviewTest, MovedToAnotherScaleTheLineIsMadeAgainForIt) {
    ShownCapture shown;
    ScreenPreviewWin32& preview = shown.preview;
    HWND window = preview.window();
    ASSERT_TRUE(window);
    HWND line = statusLineOf(window);
    const auto lineHeight = [&] {
        return boundsIn(window, line).bottom - boundsIn(window, line).top;
    };
    const auto textHeight = [&] {
        HDC screen = GetDC(nullptr);
        const HGDIOBJ previous =
            SelectObject(screen, reinterpret_cast<HFONT>(SendMessageW(line, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(screen, &metrics);
        SelectObject(screen, previous);
        ReleaseDC(nullptr, screen);
        return static_cast<int>(metrics.tmHeight);
    };
    const int lineBefore = lineHeight();
    const int textBefore = textHeight();
    RECT before{};
    GetWindowRect(window, &before);
    const UINT dpi = dpiOf(window);

    // Half as large again: twice would take more than the test screen's
    // width for the row.
    RECT suggested{before.left, before.top, before.left + 3 * (before.right - before.left) / 2,
                   before.top + 3 * (before.bottom - before.top) / 2};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(3 * dpi / 2, 3 * dpi / 2),
                 reinterpret_cast<LPARAM>(&suggested));

    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.right - after.left, suggested.right - suggested.left);
    EXPECT_EQ(after.bottom - after.top, suggested.bottom - suggested.top);
    EXPECT_NEAR(textHeight(), 3 * textBefore / 2, 2);
    EXPECT_NEAR(lineHeight(), 3 * lineBefore / 2, 3);
    EXPECT_TRUE(textFits(line, DT_LEFT));
}

// The writer of a capture may still hold its file open, sharing it, when the
// preview reads it: the preview reads it all the same.
TEST(ScreenPreviewTest, ImageStillOpenForWritingIsShown) {
    const fixtures::TestFolder folder;
    folder.write("screen.bmp", cardPng(200, 400));
    const KernelHandle writer(CreateFileW(L"screen.bmp", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    ScreenPreviewWin32 preview([] { return HWND{}; });
    preview.show(u"screen.bmp", u"미리 보기");
    EXPECT_EQ(preview.shownSize(), (PixelSize{200, 400}));
    EXPECT_TRUE(messageText(preview.window()).empty());
}

// Files the preview cannot show: it opens all the same, with the line that
// names the file in the image's place, and shows the next good image again.
TEST(ScreenPreviewTest, UnreadableFilesShowTheLineInsteadOfTheImage) {
    const fixtures::TestFolder folder;
    const std::string card = cardPng(200, 400);
    const std::string tooWide = plainPng(20001, 2);
    const std::string tooMany = plainPng(8192, 8193); // just over 64 Mpixels
    ASSERT_FALSE(card.empty());
    ASSERT_FALSE(tooWide.empty());
    ASSERT_FALSE(tooMany.empty());
    folder.write("not-an-image.bmp", "BM this is text, not a bitmap\r\n");
    folder.write("empty.bmp", "");
    folder.write("truncated.png", card.substr(0, card.size() / 2));
    folder.write("forged-size.png", withDeclaredSize(cardPng(4, 4), 100000, 100000));
    folder.write("too-wide.png", tooWide);
    folder.write("too-many-pixels.png", tooMany);
    folder.write(L"화면 1.png", card);
    // A long name without a space: the line wraps inside it.
    const Text longName = u"screen_" + Text(120, u'x') + u".png";
    folder.write(toWideString(longName), "not an image");
    // Not a regular file: never opened.
    ASSERT_TRUE(CreateDirectoryW(folder.file(L"folder.bmp").c_str(), nullptr));

    ScreenPreviewWin32 preview([] { return HWND{}; });
    std::vector<std::pair<Text, Text>> cases;
    for (const Text& name : {Text(u"not-an-image.bmp"), Text(u"empty.bmp"), Text(u"truncated.png"),
                             Text(u"forged-size.png"), Text(u"too-wide.png"),
                             Text(u"too-many-pixels.png"), Text(u"folder.bmp"), longName})
        cases.emplace_back(name, unreadableImageLine(name));
    cases.emplace_back(u"없는 파일.bmp", nothingCapturedLine());
    cases.emplace_back(u"없는 폴더\\screen.bmp", nothingCapturedLine());
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(encodeUtf8Lossy(name));
        preview.show(name, u"미리 보기");
        HWND window = preview.window();
        ASSERT_TRUE(window);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(preview.shownSize(), std::nullopt);
        EXPECT_EQ(messageText(window), line);
        // Whole, inside the window, which is no larger than it needs.
        HWND message = GetDlgItem(window, ScreenPreviewWin32::kMessageId);
        EXPECT_TRUE(textFits(message, DT_CENTER));
        RECT inside{};
        GetClientRect(window, &inside);
        const RECT bounds = boundsIn(window, message);
        EXPECT_GE(bounds.left, 0);
        EXPECT_GE(bounds.top, 0);
        EXPECT_LE(bounds.right, inside.right);
        EXPECT_LE(bounds.bottom, inside.bottom);
        EXPECT_LE(inside.right, std::max(600, rowRight(window) + 16));
        EXPECT_LE(inside.bottom, 300);
        // Nothing under the line: a click where the image would be picks nothing.
        click(window, 10, 10);
    }

    // Good files decode whatever their name, and the one before the broken
    // ones still does: the wide path reaches WIC, and nothing was left open.
    preview.show(u"화면 1.png", u"미리 보기");
    EXPECT_EQ(preview.shownSize(), (PixelSize{200, 400}));
    EXPECT_TRUE(messageText(preview.window()).empty());
    EXPECT_EQ(toWideString(windowText(preview.window())), L"미리 보기");
    EXPECT_TRUE(std::filesystem::remove(folder.file(L"화면 1.png")));
}

} // namespace
} // namespace tapdeck::win32::test
