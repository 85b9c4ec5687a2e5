#include "platform/MessageBox.h"

#include "platform/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

void AfxMessageBox(const QString& text, MessageIcon icon) {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = Application::mainWindow();
    // A box shown while the main window is still being set up stands alone,
    // centred on the screen, rather than over a window not yet placed.
    if (owner && !owner->isVisible())
        owner = nullptr;
    QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
                    applicationTitle(), text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

} // namespace platform
