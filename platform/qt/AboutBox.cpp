#include "platform/qt/AboutBox.h"

namespace tapdeck::qt {

AboutBox::AboutBox(const QIcon& icon, QWidget* owner)
    : DialogWindow(aboutDialogLayout(), icon, owner) {
    connect(this, &DialogWindow::buttonClicked, this, [this](int id) { done(id); });
    connect(this, &DialogWindow::cancelRequested, this, [this] { done(0); });
}

} // namespace tapdeck::qt
