#pragma once
// The two dialogs, described once in dialog units: each backend builds its
// windows from these tables (Qt widgets on Linux, in-memory dialog templates
// on Windows).

#include "core/text/Text.h"

#include <span>

namespace tapdeck {

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    StaticText,
    Icon, // the program's icon
    ListBox,
    Edit,
    WebPane,
};

// Styles that change behaviour or look.
enum ControlStyle : unsigned {
    kTabStop = 1u << 0,
    kGroup = 1u << 1,
    kBorder = 1u << 2,
    kVerticalScroll = 1u << 3,
    kNumberOnly = 1u << 4,
    kAutoHorizontalScroll = 1u << 5,
    kCentered = 1u << 6,
    kNoPrefix = 1u << 7,
    kNotify = 1u << 8,
    kNoIntegralHeight = 1u << 9,
    kExtendedSelection = 1u << 10, // a list where Ctrl and Shift select several
};

struct ControlLayout {
    int id;
    ControlKind kind;
    TextView text;
    int x, y, width, height; // dialog units
    unsigned style;
};

struct DialogLayout {
    int id;
    TextView caption;
    int width, height; // dialog units
    int pointSize;
    TextView fontName;
    bool taskbarEntry; // a window of its own on the taskbar (the main dialog)
    std::span<const ControlLayout> controls;
};

[[nodiscard]] const DialogLayout& mainDialogLayout();
[[nodiscard]] const DialogLayout& aboutDialogLayout();

} // namespace tapdeck
