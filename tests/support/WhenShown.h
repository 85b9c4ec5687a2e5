#pragma once
// Acts on a window that code under test shows modally (a menu, a dialog),
// from the event loop that its modal run spins: as soon as a visible popup
// or modal window of the wanted type is up, act runs once with it.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

class WhenShown {
public:
    WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act);

    [[nodiscard]] bool happened() const { return m_happened; }

private:
    std::function<QWidget*()> m_find;
    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
    bool m_happened = false;
};

// The visible modal window, when it is a Window.
template <typename Window> [[nodiscard]] Window* modalWindow() {
    auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
    return window && window->isVisible() ? window : nullptr;
}

// The visible popup (a menu), when it is a Popup.
template <typename Popup> [[nodiscard]] Popup* popupWindow() {
    auto* popup = qobject_cast<Popup*>(QApplication::activePopupWidget());
    return popup && popup->isVisible() ? popup : nullptr;
}

// act(window) once the modal Window is up.
template <typename Window> WhenShown whenModal(std::function<void(Window*)> act) {
    return WhenShown([] { return modalWindow<Window>(); },
                     [act = std::move(act)](QWidget* w) { act(static_cast<Window*>(w)); });
}

template <typename Popup> WhenShown whenPopup(std::function<void(Popup*)> act) {
    return WhenShown([] { return popupWindow<Popup>(); },
                     [act = std::move(act)](QWidget* w) { act(static_cast<Popup*>(w)); });
}
