// The Windows screen preview after a capture: from the capture's file being
// complete to the preview painted, against WIC decoding the same file alone,
// the way the preview's decoder does it (decoder, frame, converter, pixels in
// memory). A 1080 x 2400 PNG drawn like a phone screen (bars, cards, text and
// a photo-like band) and written by WIC's own encoder, so that nothing is
// read from elsewhere. Both sides run in every round, in turns, so that drift
// falls on both alike. Measured twice: with the preview already open (each
// later capture) and closed before each round (the first capture, or after
// the user closed it). Runs under Wine with an X display (bench/run.sh).

#include "platform/win32/ComRef.h"
#include "platform/win32/GdiObject.h"
#include "platform/win32/KernelHandle.h"
#include "platform/win32/ScreenPreviewWin32.h"
#include "platform/win32/Win32.h"

#include <ole2.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using tapdeck::PixelSize;
using tapdeck::win32::ComRef;
using tapdeck::win32::GdiObject;
using tapdeck::win32::KernelHandle;
using tapdeck::win32::ScreenPreviewWin32;

constexpr int kRounds = 40;
constexpr double kTarget = 1.5;
constexpr PixelSize kScreen{1080, 2400};

// The thread is an OLE apartment, as the program's is.
class OleApartment {
public:
    OleApartment() : m_ready(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleApartment() {
        if (m_ready)
            OleUninitialize();
    }
    OleApartment(const OleApartment&) = delete;
    OleApartment& operator=(const OleApartment&) = delete;
    [[nodiscard]] bool ready() const { return m_ready; }

private:
    bool m_ready;
};

// A folder of this run's own under the temporary folder, emptied and removed
// at the end.
class BenchFolder {
public:
    BenchFolder() {
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        m_path = std::wstring(temp, length) + L"tapdeck-preview-bench-" +
                 std::to_wstring(GetCurrentProcessId());
        m_made = CreateDirectoryW(m_path.c_str(), nullptr) != FALSE;
    }
    ~BenchFolder() {
        if (!m_made)
            return;
        DeleteFileW(file().c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    [[nodiscard]] bool made() const { return m_made; }
    // Named as the program names its capture.
    [[nodiscard]] std::wstring file() const { return m_path + L"\\screen.bmp"; }

private:
    std::wstring m_path;
    bool m_made = false;
};

// A memory device context with one bitmap selected, for drawing into it.
class DrawingContext {
public:
    explicit DrawingContext(HBITMAP bitmap)
        : m_context(CreateCompatibleDC(nullptr)), m_previous(SelectObject(m_context, bitmap)) {}
    ~DrawingContext() {
        SelectObject(m_context, m_previous);
        DeleteDC(m_context);
    }
    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;
    [[nodiscard]] HDC get() const { return m_context; }

private:
    HDC m_context;
    HGDIOBJ m_previous;
};

// A phone screen as BGR rows, top down: a gradient, the status bar, cards
// with a line of text each, and a band of noise at the bottom.
std::vector<BYTE> phoneScreen() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kScreen.width;
    info.bmiHeader.biHeight = -kScreen.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const GdiObject<HBITMAP> bitmap(
        CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits)
        return {};
    auto* const pixels = static_cast<BYTE*>(bits);
    const auto put = [pixels](int x, int y, BYTE red, BYTE green, BYTE blue) {
        BYTE* const pixel = pixels + (static_cast<std::size_t>(y) * kScreen.width + x) * 4;
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
    };
    const auto blend = [](int from, int to, int y) {
        return static_cast<BYTE>(from + (to - from) * y / (kScreen.height - 1));
    };
    for (int y = 0; y < kScreen.height; ++y)
        for (int x = 0; x < kScreen.width; ++x)
            put(x, y, blend(30, 220, y), blend(60, 230, y), blend(120, 240, y));
    {
        const DrawingContext context(bitmap.get());
        const RECT bar{0, 0, kScreen.width, 90};
        const GdiObject<HBRUSH> barBrush(CreateSolidBrush(RGB(20, 20, 20)));
        FillRect(context.get(), &bar, barBrush.get());
        const GdiObject<HBRUSH> cardBrush(CreateSolidBrush(RGB(248, 249, 251)));
        const GdiObject<HFONT> font(CreateFontW(
            -42, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
            CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, nullptr));
        const HGDIOBJ previousFont = SelectObject(context.get(), font.get());
        SetBkMode(context.get(), TRANSPARENT);
        SetTextColor(context.get(), RGB(0, 0, 0));
        for (int card = 0; card < 12; ++card) {
            const RECT place{40, 140 + card * 180, 1040, 290 + card * 180};
            FillRect(context.get(), &place, cardBrush.get());
            RECT text{place.left + 30, place.top + 20, place.right - 30, place.bottom - 20};
            const std::wstring line =
                L"Card " + std::to_wstring(card) + L" - 화면 캡쳐 12:" + std::to_wstring(card * 7);
            DrawTextW(context.get(), line.c_str(), static_cast<int>(line.size()), &text,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        SelectObject(context.get(), previousFont);
    }
    // GDI is done with the bits before they are touched again.
    GdiFlush();
    // A photo-like band compresses the way pictures in apps do.
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> anyLevel(0, 255);
    std::uniform_int_distribution<int> greenish(120, 179);
    for (int y = 2250; y < kScreen.height; ++y)
        for (int x = 0; x < kScreen.width; ++x)
            put(x, y, static_cast<BYTE>(anyLevel(noise)), static_cast<BYTE>(greenish(noise)),
                static_cast<BYTE>(x % 256));

    std::vector<BYTE> rows(static_cast<std::size_t>(kScreen.width) * kScreen.height * 3);
    for (std::size_t pixel = 0; pixel < rows.size() / 3; ++pixel)
        std::copy_n(pixels + pixel * 4, 3, rows.begin() + static_cast<std::ptrdiff_t>(pixel * 3));
    return rows;
}

// Writes the picture to path as a PNG with WIC's encoder; the file is closed
// when this returns.
bool writePng(const std::wstring& path, std::vector<BYTE>& rows) {
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> options;
    if (rows.empty() ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))) ||
        FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) ||
        FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.put(), options.put())) ||
        FAILED(frame->Initialize(options.get())) ||
        FAILED(frame->SetSize(kScreen.width, kScreen.height)))
        return false;
    GUID format = GUID_WICPixelFormat24bppBGR;
    const UINT stride = kScreen.width * 3;
    return SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR &&
           SUCCEEDED(frame->WritePixels(kScreen.height, stride, static_cast<UINT>(rows.size()),
                                        rows.data())) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

long long fileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The yardstick: the file decoded by WIC alone into pixels in memory, step by
// step as the preview's decoder does it, without a window. The size it read.
std::optional<PixelSize> decodeAlone(const std::wstring& path) {
    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))))
        return std::nullopt;
    const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    UINT width = 0;
    UINT height = 0;
    if (!file ||
        FAILED(factory->CreateDecoderFromFileHandle(reinterpret_cast<ULONG_PTR>(file.get()),
                                                    nullptr, WICDecodeMetadataCacheOnDemand,
                                                    decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&width, &height)) ||
        FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return std::nullopt;
    const UINT stride = width * 4;
    // Left uninitialised, as a fresh DIB section's pages are untouched until
    // the pixels land in them.
    const auto pixels = std::make_unique_for_overwrite<BYTE[]>(std::size_t{stride} * height);
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, pixels.get())))
        return std::nullopt;
    return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

// A plain top-level window in the main dialog's place: the preview's owner.
class OwnerWindow {
public:
    OwnerWindow() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = L"TapdeckBenchOwner";
        RegisterClassExW(&windowClass);
        m_window =
            CreateWindowExW(0, windowClass.lpszClassName, L"Tapdeck", WS_OVERLAPPEDWINDOW, 100, 100,
                            520, 320, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (m_window)
            ShowWindow(m_window, SW_SHOW);
    }
    ~OwnerWindow() {
        if (m_window)
            DestroyWindow(m_window);
    }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    [[nodiscard]] HWND get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

// Handles what a call left queued (sizing, painting, the X side's events)
// until nothing is left, so that it is counted with that call and not with
// the next one. The bound only guards a queue that never empties.
void settle() {
    MSG message{};
    for (int handled = 0; handled < 10'000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
         ++handled) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class Stopwatch {
public:
    Stopwatch() { QueryPerformanceCounter(&m_start); }
    [[nodiscard]] double elapsedMs() const {
        LARGE_INTEGER now{};
        LARGE_INTEGER frequency{};
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(now.QuadPart - m_start.QuadPart) * 1000.0 /
               static_cast<double>(frequency.QuadPart);
    }

private:
    LARGE_INTEGER m_start{};
};

template <typename Action> double timeMs(Action&& action) {
    const Stopwatch stopwatch;
    action();
    return stopwatch.elapsedMs();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2.0;
}

} // namespace

int main() {
    const OleApartment apartment;
    const BenchFolder folder;
    std::vector<BYTE> picture = phoneScreen();
    if (!apartment.ready() || !folder.made() || !writePng(folder.file(), picture)) {
        std::fprintf(stderr, "preview bench: the image could not be written\n");
        return 1;
    }
    const std::wstring file = folder.file();
    const std::u16string name(file.begin(), file.end());

    const OwnerWindow owner;
    if (!owner.get()) {
        std::fprintf(stderr, "preview bench: no window (is there an X display?)\n");
        return 1;
    }
    settle();
    ScreenPreviewWin32 preview([&owner] { return owner.get(); });

    const auto decodeOnce = [&] {
        if (decodeAlone(file) != kScreen)
            std::abort();
    };
    const auto showAndPaint = [&] {
        // show() decodes and paints before it returns; what it queued besides
        // is handled here too.
        preview.show(name, u"Tapdeck - 화면");
        settle();
        if (preview.imageSize() != kScreen || !preview.window() ||
            !IsWindowVisible(preview.window()))
            std::abort();
    };
    // Warm: WIC's codec and the window class's first window.
    decodeOnce();
    showAndPaint();

    std::printf("\n== Windows screen preview of a 1080 x 2400 PNG (%lld bytes) ==\n",
                fileBytes(file));
    int status = 0;
    for (const bool closedFirst : {false, true}) {
        std::vector<double> decode;
        std::vector<double> painted;
        for (int round = 0; round < kRounds; ++round) {
            if (closedFirst) {
                // As Esc closes it: hidden, shown again by the next show.
                preview.close();
                settle();
            }
            // Which side goes first turns every round.
            if (round % 2 == 0) {
                painted.push_back(timeMs(showAndPaint));
                decode.push_back(timeMs(decodeOnce));
            } else {
                decode.push_back(timeMs(decodeOnce));
                painted.push_back(timeMs(showAndPaint));
            }
        }
        const double ratio = median(painted) / median(decode);
        const char* const how = closedFirst ? "opened" : "open";
        std::printf("preview %s: painted %.1f ms, WIC decode alone %.1f ms (medians of %d)\n", how,
                    median(painted), median(decode), kRounds);
        std::printf(
            "RESULT Windows preview %s painted / WIC decode alone ratio %.3f (target <= %.1f) %s\n",
            how, ratio, kTarget, ratio <= kTarget ? "met" : "MISSED");
        std::fflush(stdout);
        if (ratio > kTarget)
            status = 2;
    }
    return status;
}
