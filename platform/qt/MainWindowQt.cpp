#include "platform/qt/MainWindowQt.h"

#include "core/dialogs/ControlIds.h"
#include "core/ui/Action.h"
#include "core/ui/MainDialog.h"
#include "platform/qt/AboutBoxQt.h"
#include "platform/qt/DeviceListView.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WaitKeepingWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

namespace tapdeck::qt {

MainWindowQt::MainWindowQt(const QIcon& icon, WebPaneFactory makeWebPane)
    : DialogWindow(mainDialogLayout(), icon, nullptr, std::move(makeWebPane)), m_icon(icon) {
    setFaceColor(Qt::white);
    // F1 reaches the About box too, for desktops whose window manager keeps
    // Alt+Space (the window menu's key) for itself.
    auto* aboutKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    aboutKey->setContext(Qt::WindowShortcut);
    connect(aboutKey, &QShortcut::activated, this, [this] { emit systemCommand(kAboutCommand); });
}

void MainWindowQt::bind(MainDialog& dialog) {
    // Each action runs as one handler: input held during its adb runs comes
    // back after it, and after any box it showed.
    const auto perform = [&dialog](std::optional<Action> action) {
        if (!action)
            return;
        const HandlerInputScope handler;
        dialog.perform(*action);
    };
    connect(this, &DialogWindow::buttonClicked, this,
            [perform](int id) { perform(controlAction(id)); });
    connect(this, &DialogWindow::selectionChanged, this, [perform](int id) {
        if (id == kDeviceListId)
            perform(controlAction(id));
    });
    connect(this, &DialogWindow::systemCommand, this,
            [perform](unsigned command) { perform(menuAction(command)); });
    connect(this, &DialogWindow::cancelRequested, this, [perform] { perform(Action::Exit); });
    connect(this, &MainWindowQt::escapeRequested, this, [perform] { perform(Action::Escape); });
}

void MainWindowQt::escapePressed() {
    emit escapeRequested();
}

BannerPane& MainWindowQt::paneAt(int id) {
    if (auto* pane = dynamic_cast<BannerPane*>(control(id)))
        return *pane;
    return m_blankPane;
}

BannerPane& MainWindowQt::upperBanner() {
    return paneAt(kUpperBannerId);
}

BannerPane& MainWindowQt::lowerBanner() {
    return paneAt(kLowerBannerId);
}

DeviceListView& MainWindowQt::deviceList() const {
    return *static_cast<DeviceListView*>(control(kDeviceListId));
}

void MainWindowQt::setVersionText(TextView text) {
    static_cast<QLabel*>(control(kVersionId))->setText(toQString(text));
}

void MainWindowQt::setDevices(std::vector<Text> serials) {
    deviceList().setEntries(std::move(serials));
}

void MainWindowQt::selectRows(const std::vector<std::size_t>& rows) {
    std::vector<int> shown;
    for (const std::size_t row : rows)
        if (row < deviceList().entries().size())
            shown.push_back(static_cast<int>(row));
    deviceList().selectRows(shown);
}

std::vector<std::size_t> MainWindowQt::selectedRows() const {
    const std::vector<int> rows = deviceList().selectedRows();
    return {rows.begin(), rows.end()};
}

Text MainWindowQt::tapXText() const {
    return toText(static_cast<QLineEdit*>(control(kTapXId))->text());
}

Text MainWindowQt::tapYText() const {
    return toText(static_cast<QLineEdit*>(control(kTapYId))->text());
}

void MainWindowQt::setTapTexts(TextView x, TextView y) {
    static_cast<QLineEdit*>(control(kTapXId))->setText(toQString(x));
    static_cast<QLineEdit*>(control(kTapYId))->setText(toQString(y));
}

void MainWindowQt::focusControl(int id) {
    if (QWidget* const target = control(id))
        target->setFocus(Qt::OtherFocusReason);
}

void MainWindowQt::runAboutBox(TextView toolLine) {
    AboutBoxQt about(m_icon, this);
    about.setToolLine(toolLine);
    about.runModal();
}

void MainWindowQt::close() {
    done(kIdCancel);
}

void MainWindowQt::appendSeparator() {
    appendMenuSeparator();
}

void MainWindowQt::appendItem(unsigned command, TextView text) {
    appendMenuItem(command, toQString(text));
}

} // namespace tapdeck::qt
