#include "platform/win32/MainIcon.h"

#include "core/dialogs/ControlIds.h"

namespace tapdeck::win32 {

HICON mainIcon(int sizeMetric) {
    const int size = GetSystemMetrics(sizeMetric);
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMainIconId),
                                         IMAGE_ICON, size, size, LR_SHARED));
}

} // namespace tapdeck::win32
