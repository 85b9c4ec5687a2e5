#include "platform/qt/MessageBoxQt.h"

#include "platform/qt/QtText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tapdeck::qt {

void MessageBoxQt::show(TextView text, MessageIcon icon) {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = m_owner;
    // A box shown while the main window is still being set up stands alone,
    // centred on the screen, rather than over a window not yet placed.
    if (owner && !owner->isVisible())
        owner = nullptr;
    QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
                    m_title, toQString(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

} // namespace tapdeck::qt
