#include "platform/win32/DialogTemplate.h"

#include "core/dialogs/ControlIds.h"
#include "platform/win32/WideText.h"

#include <string_view>

namespace tapdeck::win32 {

namespace {

// The predefined control classes, by their ordinals in a template.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kListBoxClass = 0x0083;

// Writes a template as the sequence of 16-bit words it is made of; DWORDs go
// low word first, as the little-endian machine reads them.
class TemplateWriter {
public:
    explicit TemplateWriter(std::vector<WORD>& words) : m_words(words) {}

    void word(WORD value) { m_words.push_back(value); }
    void dword(DWORD value) {
        word(LOWORD(value));
        word(HIWORD(value));
    }
    void coordinate(int value) { word(static_cast<WORD>(static_cast<short>(value))); }
    void text(std::wstring_view value) {
        for (const wchar_t unit : value)
            word(static_cast<WORD>(unit));
        word(0);
    }
    void ordinal(WORD value) {
        word(0xFFFF);
        word(value);
    }
    // Each item starts on a DWORD boundary.
    void alignToDword() {
        if (m_words.size() % 2 != 0)
            word(0);
    }

private:
    std::vector<WORD>& m_words;
};

DWORD commonStyle(unsigned style) {
    DWORD result = WS_CHILD | WS_VISIBLE;
    if (style & kTabStop)
        result |= WS_TABSTOP;
    if (style & kGroup)
        result |= WS_GROUP;
    if (style & kBorder)
        result |= WS_BORDER;
    if (style & kVerticalScroll)
        result |= WS_VSCROLL;
    return result;
}

struct ItemClass {
    WORD ordinal = 0;       // a predefined class, or 0 for a named one
    std::wstring_view name; // used when ordinal is 0
    DWORD style = 0;        // the class's own styles
};

ItemClass itemClass(const ControlLayout& control, const std::optional<WebPaneClass>& webPane) {
    switch (control.kind) {
    case ControlKind::PushButton:
        return {kButtonClass, {}, BS_PUSHBUTTON};
    case ControlKind::DefaultPushButton:
        return {kButtonClass, {}, BS_DEFPUSHBUTTON};
    case ControlKind::StaticText:
        return {kStaticClass,
                {},
                static_cast<DWORD>((control.style & kCentered ? SS_CENTER : SS_LEFT) |
                                   (control.style & kNoPrefix ? SS_NOPREFIX : 0))};
    case ControlKind::Icon:
        return {kStaticClass, {}, SS_ICON};
    case ControlKind::ListBox:
        return {kListBoxClass,
                {},
                static_cast<DWORD>((control.style & kNotify ? LBS_NOTIFY : 0) |
                                   (control.style & kNoIntegralHeight ? LBS_NOINTEGRALHEIGHT : 0) |
                                   // Ctrl+A comes to the window as WM_VKEYTOITEM.
                                   (control.style & kExtendedSelection
                                        ? LBS_EXTENDEDSEL | LBS_WANTKEYBOARDINPUT
                                        : 0))};
    case ControlKind::Edit:
        return {kEditClass,
                {},
                static_cast<DWORD>(ES_LEFT | (control.style & kNumberOnly ? ES_NUMBER : 0) |
                                   (control.style & kAutoHorizontalScroll ? ES_AUTOHSCROLL : 0))};
    case ControlKind::WebPane:
        if (webPane)
            return {0, webPane->className, 0};
        return {kStaticClass, {}, SS_LEFT};
    }
    return {kStaticClass, {}, SS_LEFT};
}

void writeItem(TemplateWriter& out, const ControlLayout& control,
               const std::optional<WebPaneClass>& webPane) {
    const ItemClass cls = itemClass(control, webPane);
    DWORD style = commonStyle(control.style) | cls.style;
    // A blank stand-in for a web pane takes no focus.
    if (control.kind == ControlKind::WebPane && !webPane)
        style &= ~static_cast<DWORD>(WS_TABSTOP);

    out.alignToDword();
    out.dword(0); // help id
    out.dword(0); // extended style
    out.dword(style);
    out.coordinate(control.x);
    out.coordinate(control.y);
    out.coordinate(control.width);
    out.coordinate(control.height);
    out.dword(static_cast<DWORD>(control.id));
    if (cls.ordinal != 0)
        out.ordinal(cls.ordinal);
    else
        out.text(cls.name);
    if (control.kind == ControlKind::Icon)
        out.ordinal(static_cast<WORD>(kMainIconId));
    else if (control.kind == ControlKind::WebPane && webPane)
        out.text(webPane->text);
    else
        out.text(toWideString(control.text));
    out.word(0); // no creation data
}

} // namespace

DialogTemplate::DialogTemplate(const DialogLayout& layout,
                               const std::optional<WebPaneClass>& webPane)
    : m_layout(layout) {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT;
    DWORD exStyle = 0;
    if (layout.taskbarEntry) {
        // The program's main window: shown by its modal run, on the taskbar.
        style |= WS_VISIBLE;
        exStyle |= WS_EX_APPWINDOW;
    } else {
        // A box over its owner.
        style |= DS_MODALFRAME;
    }

    TemplateWriter out(m_words);
    out.word(1);      // extended template, version 1
    out.word(0xFFFF); // its signature
    out.dword(0);     // help id
    out.dword(exStyle);
    out.dword(style);
    out.word(static_cast<WORD>(layout.controls.size()));
    out.coordinate(0); // placed by whoever runs it
    out.coordinate(0);
    out.coordinate(layout.width);
    out.coordinate(layout.height);
    out.word(0); // no menu
    out.word(0); // the standard dialog class
    out.text(toWideString(layout.caption));
    out.word(static_cast<WORD>(layout.pointSize));
    out.word(FW_NORMAL);
    out.word(MAKEWORD(FALSE, DEFAULT_CHARSET)); // not italic; the character set
    out.text(toWideString(layout.fontName));

    for (const ControlLayout& control : layout.controls)
        writeItem(out, control, webPane);
}

const DLGTEMPLATE* DialogTemplate::get() const {
    return reinterpret_cast<const DLGTEMPLATE*>(m_words.data());
}

} // namespace tapdeck::win32
