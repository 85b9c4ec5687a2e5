#include "platform/Controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace platform {

ListBoxWidget::ListBoxWidget(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ListBoxWidget::focusInEvent(QFocusEvent* event) {
    const bool hadCurrent = currentIndex().isValid();
    QListWidget::focusInEvent(event);
    // Qt makes the first entry current on focus; without a selection that
    // would make the next arrow key skip it.
    if (!hadCurrent && selectedItems().isEmpty())
        selectionModel()->clearCurrentIndex();
}

QString Control::GetWindowText() const {
    if (const auto* edit = qobject_cast<QLineEdit*>(m_widget.data()))
        return edit->text();
    if (const auto* label = qobject_cast<QLabel*>(m_widget.data()))
        return label->text();
    if (const auto* button = qobject_cast<QAbstractButton*>(m_widget.data()))
        return button->text();
    return m_widget ? m_widget->windowTitle() : QString();
}

void Control::SetWindowText(const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(m_widget.data()))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(m_widget.data()))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(m_widget.data()))
        button->setText(text);
    else if (m_widget)
        m_widget->setWindowTitle(text);
}

QListWidget* ListBox::list() const {
    return qobject_cast<QListWidget*>(m_widget.data());
}

// Changes made by the program are not the user's: they send no notification.
void ListBox::ResetContent() {
    if (auto* l = list()) {
        const QSignalBlocker quiet(l);
        l->clear();
        l->selectionModel()->clearCurrentIndex();
    }
}

int ListBox::AddString(const QString& text) {
    auto* l = list();
    if (!l)
        return -1;
    const QSignalBlocker quiet(l);
    l->addItem(text);
    return l->count() - 1;
}

int ListBox::GetCount() const {
    return list() ? list()->count() : 0;
}

int ListBox::GetCurSel() const {
    const auto* l = list();
    if (!l)
        return -1;
    const auto selected = l->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

QString ListBox::GetText(int index) const {
    const auto* l = list();
    if (!l || index < 0 || index >= l->count())
        return {};
    return l->item(index)->text();
}

namespace {
// ES_NUMBER: a typed character other than a digit is refused with a beep.
class DigitsOnlyFilter : public QObject {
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

void makeNumberOnly(QWidget* edit) {
    edit->installEventFilter(new DigitsOnlyFilter(edit));
}

} // namespace platform
