#include "support/ModalBoxWatcher.h"

#include <QAbstractButton>
#include <QApplication>

ModalBoxWatcher::ModalBoxWatcher(std::function<void(const SeenBox&)> onBox)
    : m_onBox(std::move(onBox)) {
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start(20);
}

std::vector<QString> ModalBoxWatcher::texts() const {
    std::vector<QString> texts;
    for (const SeenBox& box : m_boxes)
        texts.push_back(box.text);
    return texts;
}

void ModalBoxWatcher::look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    SeenBox seen{box->windowTitle(), box->text(), box->icon(), box->standardButtons(), {}};
    if (m_onBox)
        m_onBox(seen);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
    seen.closedAt = std::chrono::steady_clock::now();
    m_boxes.push_back(seen);
}
