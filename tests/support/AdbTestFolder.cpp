#include "support/AdbTestFolder.h"

#include "platform/ControlRegistry.h"
#include "res/Resource.h"
#include "support/ModalBoxWatcher.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>

namespace {
constexpr char kFakeAdb[] = R"(#!/bin/sh
n=0
while [ -e "run$n" ]; do n=$((n + 1)); done
printf '%s\0' "$@" > "run$n"
if [ "$1" = devices ] && [ -f listing.bin ]; then cat listing.bin; fi
if [ -f hook.sh ]; then . ./hook.sh; fi
exit 0
)";
} // namespace

AdbTestFolder::AdbTestFolder() : m_previous(QDir::currentPath()) {
    if (m_dir.isValid())
        QDir::setCurrent(m_dir.path());
}

AdbTestFolder::~AdbTestFolder() {
    QDir::setCurrent(m_previous);
}

bool AdbTestFolder::exists(const QString& name) const {
    return QFile::exists(filePath(name));
}

void AdbTestFolder::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile file(filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void AdbTestFolder::installFakeAdb() const {
    const QString name = QStringLiteral("adb.exe");
    writeFile(name, kFakeAdb);
    QFile::setPermissions(filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::vector<QStringList> AdbTestFolder::runs() const {
    std::vector<QStringList> runs;
    for (int n = 0;; ++n) {
        QFile file(filePath(QStringLiteral("run%1").arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            break;
        QList<QByteArray> parts = file.readAll().split('\0');
        parts.removeLast(); // what follows the last argument's NUL
        QStringList arguments;
        for (const QByteArray& part : parts)
            arguments << QString::fromUtf8(part);
        runs.push_back(arguments);
    }
    return runs;
}

void AdbTestFolder::forgetRuns() const {
    for (int n = 0; QFile::remove(filePath(QStringLiteral("run%1").arg(n))); ++n) {
    }
}

TapdeckDlgOptions offlineDialogOptions() {
    platform::registerControlClass(CWebBrowser2::clsid(),
                                   [](QWidget* parent) { return new QWidget(parent); });
    TapdeckDlgOptions options;
    options.webHost = WebHostAddresses::forHost(QStringLiteral("http://127.0.0.1:9"));
    return options;
}

std::unique_ptr<CTapdeckDlg> createDialog(TapdeckDlgOptions options) {
    auto dlg = std::make_unique<CTapdeckDlg>(nullptr, std::move(options));
    const ModalBoxWatcher dismissVersionWarning;
    dlg->Create();
    return dlg;
}

void addAndChoose(CTapdeckDlg& dlg, const QString& text) {
    auto* list = qobject_cast<QListWidget*>(dlg.GetDlgItem(IDC_DEVICE_LIST));
    list->addItem(text);
    list->setCurrentRow(list->count() - 1);
}

QStringList listEntries(const CTapdeckDlg& dlg) {
    const auto* list = qobject_cast<QListWidget*>(dlg.GetDlgItem(IDC_DEVICE_LIST));
    QStringList entries;
    for (int row = 0; row < list->count(); ++row)
        entries << list->item(row)->text();
    return entries;
}

void setCoordinates(const CTapdeckDlg& dlg, const QString& x, const QString& y) {
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_TAP_X))->setText(x);
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_TAP_Y))->setText(y);
}
