/*
 * Builds the program's dialog layouts, its one string and its main icon in code, as data for the
 * platform dialog builder. Each template lists its controls through entry, which only packs its
 * arguments into a ControlTemplate. Positions and sizes use the same units as the template's cx
 * and cy. loadImages registers the embedded resources once, and the about box and the icon call it
 * before they use the image path.
 */
#include "res/Resources.h"

#include "platform/Dialog.h"
#include "res/Resource.h"

// The images are compiled into the static core library; referencing them
// here keeps the linker from dropping them.
static void loadImages() {
    // A function-local static runs the registration once, however many callers there are; the bool
    // only holds that one-time initialisation.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)loaded;
}

namespace res {

using platform::ControlKind;
using platform::kNoControlId;
namespace style = platform;

namespace {
platform::ControlTemplate entry(int id, ControlKind kind, const QString& text, int x, int y, int cx,
                                int cy, unsigned styles, const QString& classId = {},
                                const QString& resource = {}) {
    // The braced list takes the arguments in the order the parameters give them; classId and
    // resource default to empty for controls that need neither.
    return {id, kind, text, x, y, cx, cy, styles, classId, resource};
}
} // namespace

platform::DialogTemplate mainDialogTemplate() {
    using K = ControlKind;
    const unsigned tab = style::kTabStop;
    const unsigned group = style::kGroup;
    platform::DialogTemplate t;
    t.id = IDD_MAIN_DIALOG;
    t.caption = QStringLiteral("Tapdeck");
    t.cx = 299;
    t.cy = 155;
    t.pointSize = 9;
    // Set only for the main dialog; the about box keeps the template's default.
    t.taskbarEntry = true;
    // kNoControlId marks the labels that have no id of their own; every control that the code must
    // find carries a constant from Resource.h.
    t.controls = {
        entry(platform::IDOK, K::DefPushButton, QStringLiteral("목록 갱신"), 7, 113, 42, 14, tab),
        entry(platform::IDCANCEL, K::PushButton, QStringLiteral("종료"), 261, 7, 31, 14, tab),
        entry(kNoControlId, K::StaticText, QStringLiteral("Tapdeck"), 7, 7, 121, 8,
              style::kAlignCenter | group),
        entry(IDC_DEVICE_LIST, K::ListBox, {}, 7, 32, 120, 70,
              style::kNotify | style::kNoIntegralHeight | style::kBorder | style::kVScroll | tab),
        entry(IDC_COPY, K::PushButton, QStringLiteral("복사"), 57, 113, 32, 14, tab),
        entry(IDC_TAP, K::PushButton, QStringLiteral("클릭"), 96, 134, 32, 14, tab),
        entry(IDC_CAPTURE, K::PushButton, QStringLiteral("캡쳐"), 96, 113, 32, 14, tab),
        entry(kNoControlId, K::StaticText, QStringLiteral("실행 중인 앱플레이어"), 7, 22, 67, 8,
              group),
        entry(IDC_TAP_X, K::Edit, {}, 18, 134, 26, 14,
              style::kNumberOnly | style::kAutoHScroll | style::kBorder | tab),
        entry(IDC_TAP_Y, K::Edit, {}, 60, 134, 26, 14,
              style::kNumberOnly | style::kAutoHScroll | style::kBorder | tab),
        entry(kNoControlId, K::StaticText, QStringLiteral("X"), 9, 137, 8, 8, group),
        entry(kNoControlId, K::StaticText, QStringLiteral("Y"), 50, 137, 8, 8, group),
        entry(IDC_BANNER1, K::Custom, {}, 141, 32, 151, 56, tab,
              QString::fromLatin1(kWebBrowserClassId)),
        entry(IDC_BANNER2, K::Custom, {}, 141, 92, 151, 56, tab,
              QString::fromLatin1(kWebBrowserClassId)),
        entry(kNoControlId, K::StaticText, QStringLiteral("버전 : "), 180, 7, 22, 8, group),
        entry(IDC_VERSION, K::StaticText, QStringLiteral("Static"), 208, 7, 44, 8,
              style::kAlignCenter | group),
    };
    return t;
}

platform::DialogTemplate aboutDialogTemplate() {
    // The about box's icon control names the embedded image by its path, so the images are
    // registered before the template is handed out.
    loadImages();
    using K = ControlKind;
    platform::DialogTemplate t;
    t.id = IDD_ABOUTBOX;
    t.caption = QStringLiteral("Tapdeck 정보");
    t.cx = 170;
    t.cy = 62;
    t.pointSize = 9;
    t.controls = {
        entry(kNoControlId, K::IconImage, {}, 14, 14, 21, 20, 0, {},
              QString::fromLatin1(kMainIconPath)),
        entry(kNoControlId, K::StaticText, QStringLiteral("Tapdeck, 버전 1.0"), 42, 14, 114, 8,
              style::kNoPrefix | style::kGroup),
        entry(kNoControlId, K::StaticText, QStringLiteral("안드로이드 기기 도우미"), 42, 26, 114, 8,
              style::kGroup),
        entry(platform::IDOK, K::DefPushButton, QStringLiteral("확인"), 113, 41, 50, 14,
              style::kGroup | style::kTabStop),
    };
    return t;
}

QString loadString(int id) {
    switch (id) {
    // IDS_ABOUTBOX is the only id with text.
    case IDS_ABOUTBOX:
        return QStringLiteral("Tapdeck 정보(&A)...");
    // Any other id, known or not, gives an empty QString, so callers can tell a missing string by
    // isEmpty.
    default:
        return {};
    }
}

QIcon mainIcon() {
    // Registration comes first, so the resource path resolves when the QIcon is built from it.
    loadImages();
    return QIcon(QString::fromLatin1(kMainIconPath));
}

} // namespace res
