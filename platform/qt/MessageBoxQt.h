#pragma once
// Message boxes in the program's manner: modal over the main window,
// captioned with the application title, a warning (or stop) icon and one
// "확인" button.

#include "core/ports/MessageBox.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tapdeck::qt {

class MessageBoxQt final : public MessageBox {
public:
    explicit MessageBoxQt(QString title) : m_title(std::move(title)) {}
    // The window the boxes belong to once it exists.
    void setOwner(QWidget* owner) { m_owner = owner; }

    void show(TextView text, MessageIcon icon) override;

private:
    QString m_title;
    QPointer<QWidget> m_owner;
};

} // namespace tapdeck::qt
