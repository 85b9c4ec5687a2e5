#include "platform/Dialog.h"

#include "platform/ControlRegistry.h"
#include "platform/Controls.h"
#include "platform/DialogUnits.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace platform {

Dialog::Dialog(DialogTemplate layout, QWidget* parent)
    : QDialog(parent), m_layout(std::move(layout)) {
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    flags |= m_layout.taskbarEntry ? Qt::Window : Qt::Dialog;
    setWindowFlags(flags);
    setWindowTitle(m_layout.caption);
    setFont(dialogFont(m_layout.pointSize));
    m_faceColor = palette().color(QPalette::Window);

    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this,
            [this] { showSystemMenu(mapToGlobal(QPoint(0, 0))); });
    // Window managers usually take Alt+F4 themselves; where none does (or it
    // lets the key through), the dialog closes all the same.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, [this] { OnSysCommand(SC_CLOSE, 0); });
}

Dialog::~Dialog() = default;

bool Dialog::Create() {
    if (m_created)
        return true;
    if (!createControls())
        return false;
    m_created = true;
    if (OnInitDialog()) {
        for (QWidget* control : m_controlsInOrder) {
            if (control->focusPolicy() & Qt::TabFocus) {
                control->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    return true;
}

int Dialog::DoModal() {
    if (!Create())
        return -1;
    // Centred over the owner, or on the screen for a window without one.
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    return exec();
}

void Dialog::EndDialog(int result) {
    done(result);
}

QWidget* Dialog::GetDlgItem(int id) const {
    const auto found = m_controlsById.find(id);
    return found == m_controlsById.end() ? nullptr : found->second;
}

SystemMenu* Dialog::GetSystemMenu(bool revert) {
    if (revert || !m_systemMenu)
        m_systemMenu = std::make_unique<SystemMenu>();
    return m_systemMenu.get();
}

void Dialog::showSystemMenu(const QPoint& globalPos) {
    QMenu menu(this);
    for (const auto& item : GetSystemMenu(false)->items()) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        const QStringList parts = item.text.split(u'\t');
        QAction* action = menu.addAction(parts.front());
        if (parts.size() > 1)
            action->setShortcut(QKeySequence(parts.at(1)));
        const unsigned command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { OnSysCommand(command, 0); });
    }
    menu.exec(globalPos);
}

void Dialog::SetIcon(const QIcon& icon, bool /*bigIcon*/) {
    setWindowIcon(icon);
}

void Dialog::SetBackgroundColor(const QColor& color, bool repaint) {
    m_faceColor = color;
    QPalette face = palette();
    face.setColor(QPalette::Window, color);
    setPalette(face);
    setAutoFillBackground(true);
    if (repaint)
        update();
}

void Dialog::SendCommand(Notification code, int id) {
    dispatch(code, id);
}

bool Dialog::OnInitDialog() {
    DoDataExchange();
    return true;
}

void Dialog::OnOK() {
    QDialog::done(IDOK);
}
void Dialog::OnCancel() {
    QDialog::done(IDCANCEL);
}

void Dialog::OnSysCommand(unsigned id, long /*lParam*/) {
    if ((id & 0xFFF0) == SC_CLOSE)
        dispatch(Notification::Clicked, IDCANCEL);
}

void Dialog::OnPaint() {
    paintFace();
}

void Dialog::paintFace() {
    QPainter painter(this);
    painter.fillRect(rect(), m_faceColor);
}

void Dialog::mapCommand(Notification code, int id, std::function<void()> handler) {
    m_messageMap.try_emplace({code, id}, std::move(handler));
}

// Esc, the close box and Alt+F4 all arrive here: they are the Cancel command.
void Dialog::reject() {
    dispatch(Notification::Clicked, IDCANCEL);
}
void Dialog::accept() {
    dispatch(Notification::Clicked, IDOK);
}

void Dialog::paintEvent(QPaintEvent* /*event*/) {
    OnPaint();
}

void Dialog::contextMenuEvent(QContextMenuEvent* event) {
    showSystemMenu(event->globalPos());
}

void Dialog::dispatch(Notification code, int id) {
    const auto found = m_messageMap.find({code, id});
    if (found != m_messageMap.end()) {
        found->second();
        return;
    }
    if (code == Notification::Clicked && id == IDOK)
        OnOK();
    else if (code == Notification::Clicked && id == IDCANCEL)
        OnCancel();
}

bool Dialog::createControls() {
    const DialogBaseUnits units = baseUnitsOf(font());
    setFixedSize(units.toPixelsX(m_layout.cx), units.toPixelsY(m_layout.cy));
    QWidget* previous = nullptr;
    for (const ControlTemplate& entry : m_layout.controls) {
        QWidget* control = createControl(entry);
        if (!control)
            return false;
        control->setGeometry(units.toPixels(entry.x, entry.y, entry.cx, entry.cy));
        if (entry.kind == ControlKind::IconImage)
            control->resize(control->sizeHint());
        if (!(entry.style & kTabStop))
            control->setFocusPolicy(Qt::NoFocus);
        else if (previous)
            setTabOrder(previous, control);
        if (entry.style & kTabStop)
            previous = control;
        control->show();
        m_controlsInOrder.push_back(control);
        if (entry.id != kNoControlId)
            m_controlsById.try_emplace(entry.id, control);
    }
    return true;
}

QWidget* Dialog::createControl(const ControlTemplate& entry) {
    switch (entry.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(entry.text, this);
        button->setAutoDefault(true);
        button->setDefault(entry.kind == ControlKind::DefPushButton);
        const int id = entry.id;
        connect(button, &QPushButton::clicked, this,
                [this, id] { dispatch(Notification::Clicked, id); });
        return button;
    }
    case ControlKind::StaticText: {
        auto* label = new QLabel(entry.text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignTop |
                            ((entry.style & kAlignCenter) ? Qt::AlignHCenter : Qt::AlignLeft));
        return label;
    }
    case ControlKind::IconImage: {
        auto* label = new QLabel(this);
        label->setPixmap(QIcon(entry.resource).pixmap(32, 32));
        return label;
    }
    case ControlKind::ListBox: {
        auto* list = new ListBoxWidget(this);
        if (!(entry.style & kBorder))
            list->setFrameShape(QFrame::NoFrame);
        if (entry.style & kNotify) {
            const int id = entry.id;
            connect(list, &QListWidget::itemSelectionChanged, this,
                    [this, id] { dispatch(Notification::SelectionChange, id); });
        }
        return list;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(entry.text, this);
        edit->setFrame(entry.style & kBorder);
        if (entry.style & kNumberOnly)
            makeNumberOnly(edit);
        return edit;
    }
    case ControlKind::Custom:
        return createRegisteredControl(entry.classId, this);
    }
    return nullptr;
}

} // namespace platform
