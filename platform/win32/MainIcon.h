#pragma once
// The program's icon (resource 128) at a system size, for window classes and
// title bars.

#include "platform/win32/Win32.h"

namespace tapdeck::win32 {

// sizeMetric: SM_CXICON or SM_CXSMICON. Shared: the system frees it with the
// module.
[[nodiscard]] HICON mainIcon(int sizeMetric);

} // namespace tapdeck::win32
