#pragma once
// What the user asks of the main window, whichever control, key or menu item
// it came from: one table from the window's ids to the dialog's actions, so
// that every backend hands the dialog the same action for the same control.

#include <optional>

namespace tapdeck {

enum class Action {
    RefreshList,   // "목록 갱신", Enter
    CopySerial,    // "복사"
    Tap,           // "클릭"
    Capture,       // "캡쳐"
    Exit,          // "종료", the close box, Alt+F4
    Escape,        // the Esc key: the preview first, then Exit
    ShowAbout,     // the window menu's About item, F1
    ShowPreview,   // the window menu's "화면 보기"
    PickedDevices, // the list's selection changed
};

// The action a control's command asks for; nullopt for controls that ask
// for none (the fields, the panes).
[[nodiscard]] std::optional<Action> controlAction(int controlId);

// The action a window-menu item asks for; nullopt for the menu's own items
// (move, close), which the window handles itself.
[[nodiscard]] std::optional<Action> menuAction(unsigned command);

} // namespace tapdeck
