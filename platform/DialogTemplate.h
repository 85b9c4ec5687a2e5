#pragma once
// A dialog layout in dialog units, the form in which the program's windows are
// described (res/). platform::Dialog turns one into widgets.

#include <QString>
#include <vector>

namespace platform {

inline constexpr int kNoControlId = -1;

enum class ControlKind {
    PushButton,
    DefPushButton,
    StaticText,
    IconImage,
    ListBox,
    Edit,
    Custom, // created through the control-class registry from classId
};

// Control styles that change behaviour or look here.
enum ControlStyle : unsigned {
    kTabStop = 1u << 0,
    kGroup = 1u << 1,
    kBorder = 1u << 2,
    kVScroll = 1u << 3,
    kNumberOnly = 1u << 4,
    kAutoHScroll = 1u << 5,
    kAlignCenter = 1u << 6,
    kNoPrefix = 1u << 7,
    kNotify = 1u << 8,
    kNoIntegralHeight = 1u << 9,
};

struct ControlTemplate {
    int id = kNoControlId;
    ControlKind kind = ControlKind::StaticText;
    QString text;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    unsigned style = 0;
    QString classId;  // ControlKind::Custom only
    QString resource; // ControlKind::IconImage: Qt resource path of the image
};

struct DialogTemplate {
    int id = 0;
    QString caption;
    int cx = 0, cy = 0; // dialog units
    int pointSize = 9;
    bool taskbarEntry = false; // a top-level window with its own taskbar button
    std::vector<ControlTemplate> controls;
};

} // namespace platform
