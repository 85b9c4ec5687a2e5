#pragma once
// The program's dialog layouts, strings and images.

#include "platform/DialogTemplate.h"

#include <QIcon>
#include <QString>

namespace res {

// The web pane control's class id, as the main dialog's layout names it.
inline constexpr const char* kWebBrowserClassId = "{8856F961-340A-11D0-A96B-00C04FD705A2}";

[[nodiscard]] platform::DialogTemplate mainDialogTemplate();  // IDD_MAIN_DIALOG
[[nodiscard]] platform::DialogTemplate aboutDialogTemplate(); // IDD_ABOUTBOX

// A string of the string table; empty when there is none with that id.
[[nodiscard]] QString loadString(int id);

// Icon IDR_MAINFRAME.
[[nodiscard]] QIcon mainIcon();
inline constexpr const char* kMainIconPath = ":/res/tapdeck.png";

} // namespace res
