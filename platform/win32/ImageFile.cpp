#include "platform/win32/ImageFile.h"

#include "platform/win32/ComRef.h"
#include "platform/win32/KernelHandle.h"

#include <wincodec.h>

#include <climits>
#include <utility>

namespace tapdeck::win32 {

namespace {

// What no plain file on a disk has: a folder, a link or other reparse point,
// a device, and a file whose data must first be fetched from elsewhere.
constexpr DWORD kRecallOnOpen = 0x00040000;
constexpr DWORD kRecallOnDataAccess = 0x00400000;
constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                            FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_OFFLINE | kRecallOnOpen |
                            kRecallOnDataAccess;

// The decoder's first frame in a new section; nullopt as decodeImageFile says.
std::optional<DecodedImage> firstFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder) {
    ComRef<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.put())))
        return std::nullopt;
    UINT width = 0;
    UINT height = 0;
    // The declared size is judged before any pixel is asked for.
    if (FAILED(frame->GetSize(&width, &height)) || width > INT_MAX || height > INT_MAX ||
        !decodableImageSize({static_cast<int>(width), static_cast<int>(height)}))
        return std::nullopt;

    ComRef<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return std::nullopt;

    std::optional<DecodedImage> image =
        makeImageBitmap({static_cast<int>(width), static_cast<int>(height)});
    if (!image)
        return std::nullopt;
    const UINT stride = width * 4;
    // A truncated file fails here, when its pixels are read.
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height,
                                     static_cast<BYTE*>(image->bits))))
        return std::nullopt;
    return image;
}

} // namespace

std::optional<DecodedImage> makeImageBitmap(PixelSize size) {
    if (!decodableImageSize(size))
        return std::nullopt;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.width;
    // Negative: rows run top down, as WIC hands them out and frames come.
    info.bmiHeader.biHeight = -size.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    GdiObject<HBITMAP> bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits)
        return std::nullopt;
    return DecodedImage{std::move(bitmap), size, bits};
}

bool fileMissing(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::optional<DecodedImage> decodeImageFile(const std::wstring& path) {
    // Looked at before it is opened: opening a pipe could wait for its
    // writer, and a file kept elsewhere for its download.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kNotPlain) != 0)
        return std::nullopt;
    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))))
        return std::nullopt;
    // Opened sharing everything: the capture's writer may not have let go of
    // the file yet, and the next capture must be able to replace it. A link
    // put there since is opened as itself, not followed.
    const KernelHandle file(CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return std::nullopt;
    // And looked at again as opened, in case something else took its place.
    BY_HANDLE_FILE_INFORMATION opened{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &opened) ||
        (opened.dwFileAttributes & kNotPlain) != 0)
        return std::nullopt;
    ComRef<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFileHandle(reinterpret_cast<ULONG_PTR>(file.get()),
                                                    nullptr, WICDecodeMetadataCacheOnDemand,
                                                    decoder.put())))
        return std::nullopt;
    return firstFrame(factory.get(), decoder.get());
}

std::optional<DecodedImage> decodeImageBytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > MAXDWORD)
        return std::nullopt;
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    // WIC only reads through the stream; the bytes stay the caller's.
    auto* data = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))) ||
        FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(data, static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.put())))
        return std::nullopt;
    return firstFrame(factory.get(), decoder.get());
}

} // namespace tapdeck::win32
