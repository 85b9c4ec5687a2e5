#include "support/WiredWindow.h"

#include "platform/qt/ClipboardQt.h"
#include "platform/qt/DeviceListView.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

namespace testsupport {

namespace {
tapdeck::MainDialogSettings offlineSettings() {
    tapdeck::MainDialogSettings settings;
    settings.webHost = tapdeck::WebHostAddresses::forHost(kOfflineWebHost);
    settings.lineEnd = tapdeck::Text(tapdeck::qt::kClipboardLineEnd);
    return settings;
}
} // namespace

WiredWindow::WiredWindow(tapdeck::ToolRunner& runner, tapdeck::qt::WebPaneFactory makePanes)
    : settings(offlineSettings()), window(programIcon(), std::move(makePanes)),
      dialog({.window = window,
              .windowMenu = window,
              .runner = runner,
              .clipboard = clipboard,
              .messages = messages,
              .http = http,
              .upperBanner = window.upperBanner(),
              .lowerBanner = window.lowerBanner(),
              .encoding = encoding,
              .files = files,
              .preview = preview,
              .deviceWatch = deviceWatch},
             settings) {
    window.bind(dialog);
    dialog.initialize();
}

QStringList WiredWindow::shownDevices() const {
    // What the window shows once it has handled what is pending.
    QCoreApplication::processEvents();
    const QAbstractItemModel& model = *window.deviceList().model();
    QStringList entries;
    for (int row = 0; row < model.rowCount(); ++row)
        entries << model.index(row, 0).data().toString();
    return entries;
}

void WiredWindow::clickDevice(int row, Qt::KeyboardModifiers modifiers) {
    tapdeck::qt::DeviceListView& list = window.deviceList();
    const QRect place = list.visualRect(list.model()->index(row, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, place.center());
}

void WiredWindow::clickButton(int id) {
    QTest::mouseClick(control<QPushButton>(id), Qt::LeftButton);
}

QIcon programIcon() {
    return QIcon(QStringLiteral(":/res/tapdeck.png"));
}

} // namespace testsupport
