#include "platform/win32/MessageBoxWin32.h"

#include "core/text/LineBreaks.h"
#include "platform/win32/WideText.h"

#include <utility>

namespace tapdeck::win32 {

MessageBoxWin32::MessageBoxWin32(TextView title, std::function<HWND()> owner)
    : m_title(toWideString(title)), m_owner(std::move(owner)) {}

void MessageBoxWin32::show(TextView text, MessageIcon icon) {
    const UINT type = MB_OK | (icon == MessageIcon::Stop ? MB_ICONERROR : MB_ICONWARNING);
    // A box breaks lines only between words and grows as wide as its longest
    // word: a long serial or path gets breaks of its own.
    MessageBoxW(m_owner ? m_owner() : nullptr, toWideString(breakLongRuns(text)).c_str(),
                m_title.c_str(), type);
}

} // namespace tapdeck::win32
