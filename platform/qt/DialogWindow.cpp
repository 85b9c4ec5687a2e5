#include "platform/qt/DialogWindow.h"

#include "core/dialogs/ControlIds.h"
#include "platform/qt/DeviceListView.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/NumberOnlyFilter.h"
#include "platform/qt/QtText.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace tapdeck::qt {

namespace {
// The window menu's own Close item.
constexpr unsigned kCloseCommand = 0xF060;
} // namespace

DialogWindow::DialogWindow(const DialogLayout& layout, const QIcon& icon, QWidget* parent,
                           WebPaneFactory makeWebPane)
    : QDialog(parent) {
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    flags |= layout.taskbarEntry ? Qt::Window : Qt::Dialog;
    setWindowFlags(flags);
    setWindowTitle(toQString(layout.caption));
    setWindowIcon(icon);
    setFont(dialogFont(layout.pointSize));
    m_face = palette().color(QPalette::Window);
    m_menu.push_back({false, kCloseCommand, QStringLiteral("닫기(&C)\tAlt+F4")});

    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this,
            [this] { showWindowMenu(mapToGlobal(QPoint())); });
    // Window managers usually take Alt+F4 themselves; where none does (or it
    // lets the key through), the dialog closes all the same.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, &DialogWindow::cancelRequested);

    const DialogBaseUnits units = baseUnitsOf(font());
    setFixedSize(units.toPixelsX(layout.width), units.toPixelsY(layout.height));
    QWidget* previous = nullptr;
    for (const ControlLayout& entry : layout.controls) {
        QWidget* control = createControl(entry, icon, makeWebPane);
        control->setGeometry(units.toPixels(entry.x, entry.y, entry.width, entry.height));
        if (entry.kind == ControlKind::Icon)
            control->resize(control->sizeHint());
        if (!(entry.style & kTabStop)) {
            control->setFocusPolicy(Qt::NoFocus);
        } else {
            if (previous)
                setTabOrder(previous, control);
            previous = control;
        }
        m_controls.push_back(control);
        if (entry.id != kNoControlId)
            m_controlsById.try_emplace(entry.id, control);
    }
    // The first tab stop has the focus when the window opens.
    for (QWidget* control : m_controls) {
        if (control->focusPolicy() & Qt::TabFocus) {
            control->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

QWidget* DialogWindow::createControl(const ControlLayout& entry, const QIcon& icon,
                                     const WebPaneFactory& makeWebPane) {
    const QString text = toQString(entry.text);
    const int id = entry.id;
    switch (entry.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(true);
        button->setDefault(entry.kind == ControlKind::DefaultPushButton);
        connect(button, &QPushButton::clicked, this, [this, id] { emit buttonClicked(id); });
        return button;
    }
    case ControlKind::StaticText: {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignTop |
                            ((entry.style & kCentered) ? Qt::AlignHCenter : Qt::AlignLeft));
        return label;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(this);
        label->setPixmap(icon.pixmap(32, 32));
        return label;
    }
    case ControlKind::ListBox: {
        auto* list = new DeviceListView(this);
        if (entry.style & kExtendedSelection)
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (!(entry.style & kBorder))
            list->setFrameShape(QFrame::NoFrame);
        if (entry.style & kNotify)
            connect(list, &DeviceListView::userSelectionChanged, this,
                    [this, id] { emit selectionChanged(id); });
        return list;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, this);
        edit->setFrame(entry.style & kBorder);
        if (entry.style & kNumberOnly)
            allowDigitsOnly(edit);
        return edit;
    }
    case ControlKind::WebPane:
        if (makeWebPane)
            return makeWebPane(this);
        return new QWidget(this);
    }
    return new QWidget(this);
}

QWidget* DialogWindow::control(int id) const {
    const auto found = m_controlsById.find(id);
    return found == m_controlsById.end() ? nullptr : found->second;
}

void DialogWindow::appendMenuSeparator() {
    m_menu.push_back({true, 0, {}});
}

void DialogWindow::appendMenuItem(unsigned command, const QString& text) {
    m_menu.push_back({false, command, text});
}

void DialogWindow::showWindowMenu(const QPoint& globalPos) {
    QMenu menu(this);
    for (const MenuItem& item : m_menu) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        const QStringList parts = item.text.split(u'\t');
        QAction* action = menu.addAction(parts.front());
        if (parts.size() > 1)
            action->setShortcut(QKeySequence(parts.at(1)));
        const unsigned command = item.command;
        connect(action, &QAction::triggered, this, [this, command] {
            if ((command & 0xFFF0) == kCloseCommand)
                emit cancelRequested();
            else
                emit systemCommand(command);
        });
    }
    menu.exec(globalPos);
}

void DialogWindow::setFaceColor(const QColor& color) {
    m_face = color;
    QPalette face = palette();
    face.setColor(QPalette::Window, color);
    setPalette(face);
    setAutoFillBackground(true);
    update();
}

int DialogWindow::runModal() {
    // Centred over the owner, or on the screen for a window without one.
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    return exec();
}

void DialogWindow::escapePressed() {
    reject();
}

// QDialog would turn Esc into reject() right away, where the close box also
// lands.
void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        escapePressed();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Esc (by default) and the close box arrive here.
void DialogWindow::reject() {
    emit cancelRequested();
}

// Enter arrives as the default button's click; nothing else accepts.
void DialogWindow::accept() {
    emit buttonClicked(kIdOk);
}

void DialogWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), m_face);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    showWindowMenu(event->globalPos());
}

} // namespace tapdeck::qt
