// The screen preview window: a capture opens it beside the main dialog
// without taking the keys from it, it draws the image where the core says,
// a click there fills X and Y with that image pixel and a double click taps
// it, Esc closes it and the window menu brings it back; files it cannot show
// put a line in the image's place.

#include "ModalScript.h"
#include "WiredMainWindow.h"
#include "core/adb/AdbCommand.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/Strings.h"
#include "core/preview/PreviewTexts.h"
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

#include <gtest/gtest.h>
#include <wincodec.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// As the system delivers a double click to a class that takes them.
void doubleClick(HWND window, int x, int y) {
    click(window, x, y);
    SendMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at(x, y));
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

// What reached a preview's action: 'p' picked or 't' tapped, the pixel, and
// whether it came while a run was waiting.
struct PreviewCall {
    char action;
    PixelPoint pixel;
    bool duringTheRun;
    friend bool operator==(const PreviewCall&, const PreviewCall&) = default;
};

void PrintTo(const PreviewCall& call, std::ostream* out) {
    *out << call.action << " " << call.pixel.x << "," << call.pixel.y
         << (call.duringTheRun ? " during the run" : " after the run");
}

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

// The window resized so that its image area is width × height.
void resizeImageArea(HWND preview, int width, int height) {
    for (int round = 0; round < 2; ++round) {
        resizeClient(preview, width, height + clientSize(preview).height - statusTop(preview));
        UpdateWindow(preview);
    }
}

std::wstring fields(const WiredMainWindow& wired) {
    return toWideString(windowText(wired.control(kTapXId))) + L"," +
           toWideString(windowText(wired.control(kTapYId)));
}

// Whether the two windows' frames share any pixel.
bool overlap(HWND one, HWND other) {
    RECT oneBounds{};
    RECT otherBounds{};
    RECT common{};
    GetWindowRect(one, &oneBounds);
    GetWindowRect(other, &otherBounds);
    return IntersectRect(&common, &oneBounds, &otherBounds);
}

TEST(ScreenPreviewTest, CaptureShowsTheImageAndClicksFillTheFieldsOrTap) {
    WiredMainWindow wired;
    const std::string card = cardPng(200, 400);
    ASSERT_FALSE(card.empty());
    wired.runner.answersLikeAdb->streamedBytes = card;
    HWND main = nullptr;
    HWND preview = nullptr;
    int statusHeight = 0;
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
        ASSERT_EQ(wired.preview.imageSize(), (PixelSize{200, 400}));
        EXPECT_TRUE(messageText(preview).empty());
        EXPECT_TRUE(GetClassLongPtrW(preview, GCL_STYLE) & CS_DBLCLKS);

        // Small enough to show at its own size, with the status line
        // under it, beside the main dialog.
        const PixelSize client = clientSize(preview);
        EXPECT_EQ(client.width, 200);
        statusHeight = client.height - 400;
        EXPECT_GT(statusHeight, 8);
        EXPECT_LT(statusHeight, 60);
        EXPECT_FALSE(overlap(main, preview));

        // Drawn the right way up, pixel for pixel.
        for (const POINT point :
             {POINT{0, 0}, POINT{37, 121}, POINT{199, 0}, POINT{0, 399}, POINT{199, 399}})
            EXPECT_EQ(pixelOf(preview, point.x, point.y), cardColour(point.x, point.y))
                << point.x << "," << point.y;

        // The line under the image follows the pointer.
        EXPECT_EQ(statusText(preview), Text(strings::kPreviewHint));
        SendMessageW(preview, WM_MOUSEMOVE, 0, at(37, 121));
        EXPECT_EQ(statusText(preview), statusLine({PixelPoint{37, 121}, {200, 400}, 0, {}}));
        SendMessageW(preview, WM_MOUSEMOVE, 0, at(100, 400 + statusHeight / 2));
        EXPECT_EQ(statusText(preview), Text(strings::kPreviewHint));
        SendMessageW(preview, WM_MOUSEMOVE, 0, at(199, 399));
        SendMessageW(preview, WM_MOUSELEAVE, 0, 0);
        EXPECT_EQ(statusText(preview), Text(strings::kPreviewHint));

        const std::size_t runs = wired.runner.commands.size();
        click(preview, 37, 121);
        EXPECT_EQ(fields(wired), L"37,121");
        EXPECT_EQ(wired.runner.commands.size(), runs);
        doubleClick(preview, 199, 399);
        EXPECT_EQ(fields(wired), L"199,399");
        ASSERT_EQ(wired.runner.commands.size(), runs + 1);
        EXPECT_EQ(wired.runner.commands.back(), tapCommand(u"emulator-5554", 199, 399));

        // Scaled down to half in a wider area: bars left and right, whose
        // clicks pick nothing, and both edges of the image still reach
        // its first and last pixels.
        resizeImageArea(preview, 300, 200);
        EXPECT_EQ(pixelOf(preview, 50, 100), RGB(64, 64, 64));
        EXPECT_EQ(pixelOf(preview, 250, 100), RGB(64, 64, 64));
        click(preview, 50, 100);
        click(preview, 250, 100);
        EXPECT_EQ(fields(wired), L"199,399");
        click(preview, 100, 0);
        EXPECT_EQ(fields(wired), L"0,0");
        click(preview, 199, 199);
        EXPECT_EQ(fields(wired), L"199,399");
        SendMessageW(preview, WM_MOUSEMOVE, 0, at(50, 100));
        EXPECT_EQ(statusText(preview), Text(strings::kPreviewHint));

        // Esc in the preview closes it; the main dialog stays.
        SetFocus(preview);
        SendMessageW(preview, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_FALSE(wired.preview.isOpen());
        EXPECT_FALSE(IsWindowVisible(preview));
        EXPECT_TRUE(IsWindowVisible(main));

        // The low four bits are Windows' own.
        PostMessageW(main, WM_SYSCOMMAND, kPreviewCommand | 0x3, 0);
    });
    script.step(
        "preview again from the window menu", [&] { return whenVisible(wired.preview.window()); },
        [&](HWND window) {
            EXPECT_EQ(GetWindow(window, GW_OWNER), main);
            EXPECT_EQ(wired.preview.imageSize(), (PixelSize{200, 400}));
            EXPECT_EQ(clientSize(window), (PixelSize{200, 400 + statusHeight}));
            PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
        });
    EXPECT_EQ(wired.window.run(), IDCANCEL);
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
    // Gone with its owner.
    EXPECT_EQ(wired.preview.window(), nullptr);
}

// "화면 보기" before any capture: a window the size of the line that says so,
// beside the main dialog and never over it.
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
            EXPECT_FALSE(overlap(main, preview));
            RECT previewBounds{};
            GetWindowRect(preview, &previewBounds);
            EXPECT_LE(previewBounds.right - previewBounds.left, (work.right - work.left) / 2);
            EXPECT_LE(previewBounds.bottom - previewBounds.top, (work.bottom - work.top) / 3);
            EXPECT_EQ(wired.preview.imageSize(), std::nullopt);
            EXPECT_EQ(messageText(preview), nothingCapturedLine());
            EXPECT_TRUE(textFits(GetDlgItem(preview, ScreenPreviewWin32::kMessageId), DT_CENTER));
            PostMessageW(main, WM_COMMAND, IDCANCEL, 0);
        });
    wired.window.run();
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
}

// Every show fits the window to the image it shows, whatever size the window
// was given meanwhile: no bars around the image, its corners at the client
// area's.
TEST(ScreenPreviewTest, EachShowFitsTheWindowToTheNewImagesAspect) {
    const fixtures::TestFolder folder;
    ScreenPreviewWin32 preview([] { return HWND{}; });
    const auto fitsWithoutBars = [&](int width, int height) {
        HWND window = preview.window();
        ASSERT_TRUE(window);
        UpdateWindow(window);
        EXPECT_EQ(clientSize(window).width, width);
        for (const POINT point :
             {POINT{0, 0}, POINT{width - 1, 0}, POINT{0, height - 1}, POINT{width - 1, height - 1}})
            EXPECT_EQ(pixelOf(window, point.x, point.y), cardColour(point.x, point.y))
                << point.x << "," << point.y;
    };
    folder.write("tall.png", cardPng(200, 400));
    folder.write("wide.png", cardPng(400, 200));
    preview.show(u"tall.png", u"미리 보기");
    {
        SCOPED_TRACE("the first");
        fitsWithoutBars(200, 400);
    }
    preview.show(u"wide.png", u"미리 보기");
    {
        SCOPED_TRACE("another aspect");
        fitsWithoutBars(400, 200);
    }
    // The user made it another size; the next capture of the same size.
    resizeClient(preview.window(), 300, 500);
    preview.show(u"wide.png", u"미리 보기");
    {
        SCOPED_TRACE("after the user's resize");
        fitsWithoutBars(400, 200);
    }
    preview.show(u"missing.png", u"미리 보기");
    preview.show(u"tall.png", u"미리 보기");
    {
        SCOPED_TRACE("after a file that was no image");
        fitsWithoutBars(200, 400);
    }
}

// A preview with no owner showing a 200 by 400 capture from a scratch folder.
struct ShownCapture {
    ShownCapture() {
        folder.write("screen.bmp", cardPng(200, 400));
        preview.show(u"screen.bmp", u"미리 보기");
    }
    const fixtures::TestFolder folder;
    ScreenPreviewWin32 preview{[] { return HWND{}; }};
};

// The status line wraps rather than being cut off, also in a narrow window
// and with the count and a notice in it, and keeps clear of the image; the
// notice goes once the pointer moves, the count stays.
TEST(ScreenPreviewTest, StatusLineWrapsWholeUnderTheImage) {
    ShownCapture shown;
    ScreenPreviewWin32& preview = shown.preview;
    HWND window = preview.window();
    ASSERT_TRUE(window);
    preview.setSelectedCount(3);
    preview.tell(strings::kPreviewBusy);
    const PixelSize image{200, 400};
    HWND line = statusLineOf(window);
    for (const int width : {200, 400}) {
        SCOPED_TRACE(width);
        resizeImageArea(window, width, 2 * width);
        for (const std::optional<PixelPoint> pixel :
             {std::optional<PixelPoint>(), std::optional<PixelPoint>(PixelPoint{199, 399})}) {
            if (pixel) // the pointer comes, and the notice goes
                SendMessageW(window, WM_MOUSEMOVE, 0, at(width - 1, 2 * width - 1));
            EXPECT_EQ(statusText(window),
                      statusLine({pixel, image, 3, pixel ? u"" : strings::kPreviewBusy}));
            EXPECT_TRUE(textFits(line, DT_LEFT));
            // Under the image, all of which is still shown.
            EXPECT_GE(boundsIn(window, line).top, 2 * width);
            EXPECT_EQ(statusTop(window), 2 * width);
            EXPECT_LE(boundsIn(window, line).bottom, clientSize(window).height);
        }
        SendMessageW(window, WM_MOUSELEAVE, 0, 0);
        preview.tell(strings::kPreviewBusy);
    }
    // At 200 pixels the hint alone takes more than one line.
    resizeImageArea(window, 200, 400);
    preview.setSelectedCount(1);
    preview.tell(u"");
    EXPECT_EQ(statusText(window), Text(strings::kPreviewHint));
    EXPECT_TRUE(textFits(line, DT_LEFT));
}

// A click or a double click on the preview while another action waits for
// adb reaches the preview's actions at once, during the wait (the dialog then
// drops it and says so), instead of running after it; input for any other
// window still waits for the handler's end.
TEST(ScreenPreviewTest, ClicksDuringAnotherActionsWaitReachItAtOnceOtherInputWaits) {
    const fixtures::TestFolder folder;
    folder.write("screen.bmp", cardPng(200, 400));
    bool running = false;
    std::vector<PreviewCall> calls;
    ScreenPreviewWin32 preview([] { return HWND{}; });
    preview.setActions(
        [&](PixelPoint pixel) {
            calls.push_back({'p', pixel, running});
        },
        [&](PixelPoint pixel) {
            calls.push_back({'t', pixel, running});
        });
    preview.show(u"screen.bmp", u"미리 보기");
    HWND window = preview.window();
    ASSERT_TRUE(window);
    const ClickCounter other(L"TapdeckOtherWindow", {700, 600, 200, 100});
    ASSERT_TRUE(other.window());

    POINT target{37, 121};
    ClientToScreen(window, &target);
    POINT elsewhere{50, 50};
    ClientToScreen(other.window(), &elsewhere);
    clickAt(target);
    pumpMessages(std::chrono::milliseconds(1000), [&] { return !calls.empty(); });
    if (calls.empty())
        GTEST_SKIP() << "synthetic mouse input does not reach a window here";
    calls.clear();

    fixtures::installStandIn(folder, {.kind = fixtures::StandIn::Kind::HangWithChild});
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        clickAt(target, 2);
        clickAt(elsewhere);
    });
    {
        const HandlerInputScope handler;
        running = true;
        const RunResult result =
            ToolRunnerWin32().run(tapCommand(u"serial", 1, 2), std::chrono::milliseconds(2500));
        user.join();
        EXPECT_EQ(result.outcome, RunOutcome::TimedOut);
        EXPECT_EQ(other.clicks(), 0) << "a click on another window came in during the run";
        running = false;
    }
    pumpMessages(std::chrono::milliseconds(500), [&] { return other.clicks() > 0; });
    const PixelPoint pixel{37, 121};
    EXPECT_EQ(calls, (std::vector<PreviewCall>{{'p', pixel, true}, {'t', pixel, true}}));
    EXPECT_EQ(other.clicks(), 1) << "the other window's click was lost";
}

// A large screen is shown scaled down to fit the work area with its aspect,
// and a click still lands on the image pixels at either edge.
TEST(ScreenPreviewTest, LargeImageOpensScaledDownWithItsAspect) {
    const fixtures::TestFolder folder;
    const std::string card = cardPng(1080, 2400);
    ASSERT_FALSE(card.empty());
    folder.write("screen.bmp", card);
    std::vector<PixelPoint> picked;
    ScreenPreviewWin32 preview([] { return HWND{}; });
    preview.setActions([&](PixelPoint pixel) { picked.push_back(pixel); }, [](PixelPoint) {});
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

    // The image view is the image scaled, its aspect kept to a pixel.
    const PixelSize client = clientSize(window);
    const int viewHeight = [&] {
        // The status line's top: the lowest row whose pixel is still the image's.
        for (int y = client.height - 1; y >= 0; --y) {
            picked.clear();
            click(window, client.width - 1, y);
            if (!picked.empty())
                return y + 1;
        }
        return 0;
    }();
    ASSERT_GT(viewHeight, 100);
    EXPECT_LT(viewHeight, 2400);
    EXPECT_NEAR(client.width * 2400.0 / 1080.0, viewHeight, 1.5);

    picked.clear();
    click(window, 0, 0);
    click(window, client.width - 1, viewHeight - 1);
    EXPECT_EQ(picked, (std::vector<PixelPoint>{{0, 0}, {1079, 2399}}));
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

    RECT suggested{before.left, before.top, before.left + 2 * (before.right - before.left),
                   before.top + 2 * (before.bottom - before.top)};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi),
                 reinterpret_cast<LPARAM>(&suggested));

    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.right - after.left, suggested.right - suggested.left);
    EXPECT_EQ(after.bottom - after.top, suggested.bottom - suggested.top);
    EXPECT_NEAR(textHeight(), 2 * textBefore, 2);
    EXPECT_NEAR(lineHeight(), 2 * lineBefore, 3);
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
    EXPECT_EQ(preview.imageSize(), (PixelSize{200, 400}));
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
        EXPECT_EQ(preview.imageSize(), std::nullopt);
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
        EXPECT_LE(inside.right, 600);
        EXPECT_LE(inside.bottom, 300);
        // Nothing under the line: a click where the image would be picks nothing.
        click(window, 10, 10);
    }

    // Good files decode whatever their name, and the one before the broken
    // ones still does: the wide path reaches WIC, and nothing was left open.
    preview.show(u"화면 1.png", u"미리 보기");
    EXPECT_EQ(preview.imageSize(), (PixelSize{200, 400}));
    EXPECT_TRUE(messageText(preview.window()).empty());
    EXPECT_EQ(toWideString(windowText(preview.window())), L"미리 보기");
    EXPECT_TRUE(std::filesystem::remove(folder.file(L"화면 1.png")));
}

} // namespace
} // namespace tapdeck::win32::test
