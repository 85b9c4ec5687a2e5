#include "platform/qt/NumberOnlyFilter.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace tapdeck::qt {

namespace {
bool isDigits(const QString& text) {
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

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
        // Hangul comes from an input method rather than as key presses: its
        // compositions and commits are typed characters all the same.
        if (event->type() == QEvent::InputMethod) {
            const auto* input = static_cast<QInputMethodEvent*>(event);
            if (!isDigits(input->commitString()) || !isDigits(input->preeditString())) {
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
