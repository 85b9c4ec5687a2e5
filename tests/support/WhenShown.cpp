#include "support/WhenShown.h"

WhenShown::WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
    : m_find(std::move(find)), m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        QWidget* window = m_find();
        if (!window)
            return;
        // Stopped first: act may run a modal window of its own.
        m_timer.stop();
        m_happened = true;
        m_act(window);
    });
    m_timer.start(20);
}
