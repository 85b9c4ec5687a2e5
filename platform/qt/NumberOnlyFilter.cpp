#include "platform/qt/NumberOnlyFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace tapdeck::qt {

namespace {
class DigitsOnlyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString typed = key->text();
            const bool withModifier =
                key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
            const bool digit = typed.size() == 1 && typed.at(0) >= u'0' && typed.at(0) <= u'9';
            if (!withModifier && printable && !digit) {
                QApplication::beep();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void allowDigitsOnly(QLineEdit* edit) {
    edit->installEventFilter(new DigitsOnlyFilter(edit));
}

} // namespace tapdeck::qt
