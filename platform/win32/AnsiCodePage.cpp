/*
 * Converts between the bytes of one Windows code page and Text. Each direction first measures the
 * size, then fills a buffer of that size. Both fail rather than substitute: decoding rejects
 * invalid bytes, and encoding rejects characters with no exact form.
 */
#include "platform/win32/AnsiCodePage.h"

#include <windows.h>

#include <climits>

namespace tapdeck::win32 {

namespace {

// UTF-8 takes neither the best-fit flag nor the used-default report; its
// own strict flag does both jobs. The ANSI code page is UTF-8 where a
// program or the system opts in.
bool isUtf8(UINT codePage) {
    return codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
}

bool fitsInt(std::size_t size) {
    // The Win32 calls take int lengths, so a longer input fails rather than being cut short.
    return size <= static_cast<std::size_t>(INT_MAX);
}

} // namespace

AnsiCodePage::AnsiCodePage(unsigned codePage) : m_codePage(codePage) {}

std::optional<Text> AnsiCodePage::decode(std::string_view bytes) const {
    if (bytes.empty())
        return Text();
    if (!fitsInt(bytes.size()))
        return std::nullopt;
    const int byteCount = static_cast<int>(bytes.size());
    const int length =
        MultiByteToWideChar(m_codePage, MB_ERR_INVALID_CHARS, bytes.data(), byteCount, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    // The fill must produce exactly the count measured, or the result is dropped.
    if (MultiByteToWideChar(m_codePage, MB_ERR_INVALID_CHARS, bytes.data(), byteCount, wide.data(),
                            length) != length)
        return std::nullopt;
    return Text(wide.begin(), wide.end());
}

std::optional<std::string> AnsiCodePage::encode(TextView text) const {
    if (text.empty())
        return std::string();
    if (!fitsInt(text.size()))
        return std::nullopt;
    const std::wstring wide(text.begin(), text.end());
    const int units = static_cast<int>(wide.size());
    const bool utf8 = isUtf8(m_codePage);
    // UTF-8 must be given a null used-default pointer. Other pages report through usedDefault when
    // a character had no exact byte form, such as a Hangul syllable in code page 1252, and that
    // fails the encoding.
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const usedDefaultReport = utf8 ? nullptr : &usedDefault;
    const int size = WideCharToMultiByte(m_codePage, flags, wide.data(), units, nullptr, 0, nullptr,
                                         usedDefaultReport);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(m_codePage, flags, wide.data(), units, bytes.data(), size, nullptr,
                            usedDefaultReport) != size ||
        usedDefault)
        return std::nullopt;
    return bytes;
}

} // namespace tapdeck::win32
