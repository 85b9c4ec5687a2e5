#include "core/dialogs/DialogLayout.h"

#include "core/Version.h"
#include "core/dialogs/ControlIds.h"

namespace tapdeck {

namespace {

using enum ControlKind;

constexpr TextView kDialogFont = u"MS Shell Dlg";

constexpr ControlLayout kMainControls[] = {
    {kIdOk, DefaultPushButton, u"목록 갱신", 7, 113, 42, 14, kTabStop},
    {kIdCancel, PushButton, u"종료", 261, 7, 31, 14, kTabStop},
    {kNoControlId, StaticText, u"Tapdeck", 7, 7, 121, 8, kCentered | kGroup},
    {kDeviceListId, ListBox, u"", 7, 32, 120, 70,
     kNotify | kNoIntegralHeight | kExtendedSelection | kBorder | kVerticalScroll | kTabStop},
    {kCopyId, PushButton, u"복사", 57, 113, 32, 14, kTabStop},
    {kTapId, PushButton, u"클릭", 96, 134, 32, 14, kTabStop},
    {kCaptureId, PushButton, u"캡쳐", 96, 113, 32, 14, kTabStop},
    {kNoControlId, StaticText, u"실행 중인 앱플레이어", 7, 22, 67, 8, kGroup},
    {kTapXId, Edit, u"", 18, 134, 26, 14, kNumberOnly | kAutoHorizontalScroll | kBorder | kTabStop},
    {kTapYId, Edit, u"", 60, 134, 26, 14, kNumberOnly | kAutoHorizontalScroll | kBorder | kTabStop},
    {kNoControlId, StaticText, u"X", 9, 137, 8, 8, kGroup},
    {kNoControlId, StaticText, u"Y", 50, 137, 8, 8, kGroup},
    {kUpperBannerId, WebPane, u"", 141, 32, 151, 56, kTabStop},
    {kLowerBannerId, WebPane, u"", 141, 92, 151, 56, kTabStop},
    {kNoControlId, StaticText, u"버전 : ", 180, 7, 22, 8, kGroup},
    {kVersionId, StaticText, u"Static", 208, 7, 44, 8, kCentered | kGroup},
};

// Below the program's lines, the adb in use: its path and version, up to
// three lines.
constexpr ControlLayout kAboutControls[] = {
    {kNoControlId, Icon, u"", 14, 14, 21, 20, 0},
    {kNoControlId, StaticText, kAboutVersionLine, 42, 14, 176, 8, kNoPrefix | kGroup},
    {kNoControlId, StaticText, u"안드로이드 기기 도우미", 42, 26, 176, 8, kGroup},
    {kAboutToolId, StaticText, u"", 42, 38, 176, 24, kNoPrefix | kGroup},
    {kIdOk, DefaultPushButton, u"확인", 173, 66, 50, 14, kGroup | kTabStop},
};

constexpr DialogLayout kMainDialog{
    kMainDialogId, u"Tapdeck", 299, 155, 9, kDialogFont, true, kMainControls,
};

constexpr DialogLayout kAboutDialog{
    kAboutDialogId, u"Tapdeck 정보", 230, 87, 9, kDialogFont, false, kAboutControls,
};

} // namespace

const DialogLayout& mainDialogLayout() {
    return kMainDialog;
}

const DialogLayout& aboutDialogLayout() {
    return kAboutDialog;
}

} // namespace tapdeck
