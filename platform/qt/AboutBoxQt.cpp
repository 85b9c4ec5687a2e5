#include "platform/qt/AboutBoxQt.h"

#include "core/dialogs/ControlIds.h"
#include "platform/qt/QtText.h"

#include <QLabel>

namespace tapdeck::qt {

AboutBoxQt::AboutBoxQt(const QIcon& icon, QWidget* owner)
    : DialogWindow(aboutDialogLayout(), icon, owner) {
    connect(this, &DialogWindow::buttonClicked, this, [this](int id) { done(id); });
    connect(this, &DialogWindow::cancelRequested, this, [this] { done(0); });
}

void AboutBoxQt::setToolLine(TextView line) {
    if (auto* label = qobject_cast<QLabel*>(control(kAboutToolId)))
        label->setText(toQString(line));
}

} // namespace tapdeck::qt
