#include "support/ModalBoxWatcher.h"

#include <QAbstractButton>
#include <QApplication>

ModalBoxWatcher::ModalBoxWatcher(std::function<void(const SeenBox&)> onBox)
    : m_onBox(std::move(onBox)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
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
    SeenBox seen{box->windowTitle(),  box->text(),           box->icon(),      {},
                 box->parentWidget(), box->windowModality(), box->textFormat()};
    const QList<QAbstractButton*> buttons = box->buttons();
    for (const QAbstractButton* button : buttons)
        seen.buttonTexts << button->text();
    if (m_onBox)
        m_onBox(seen);
    m_boxes.push_back(seen);
    if (!buttons.isEmpty())
        buttons.front()->click();
    else
        box->reject();
}
