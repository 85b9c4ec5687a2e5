#pragma once
// Identifiers of the program's dialogs, strings, window-menu item and controls.

namespace tapdeck {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kNoControlId = -1;

inline constexpr int kMainIconId = 128;
inline constexpr int kAboutDialogId = 100;
inline constexpr int kMainDialogId = 102;
inline constexpr unsigned kAboutCommand = 0x0010;
inline constexpr unsigned kPreviewCommand = 0x0020;

inline constexpr int kDeviceListId = 1001;
inline constexpr int kCopyId = 1003;
inline constexpr int kTapId = 1004;
inline constexpr int kCaptureId = 1005;
inline constexpr int kTapXId = 1006;
inline constexpr int kUpperBannerId = 1007;
inline constexpr int kTapYId = 1008;
inline constexpr int kLowerBannerId = 1009;
inline constexpr int kVersionId = 1010;
inline constexpr int kAboutToolId = 1011;

} // namespace tapdeck
