#pragma once
// A temporary folder made the current directory for one test, with a fake
// adb.exe that records the arguments of every run, and dialogs built there.

#include "app/TapdeckDlg.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class AdbTestFolder {
public:
    AdbTestFolder();
    ~AdbTestFolder();
    AdbTestFolder(const AdbTestFolder&) = delete;
    AdbTestFolder& operator=(const AdbTestFolder&) = delete;

    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    [[nodiscard]] QString filePath(const QString& name) const { return m_dir.filePath(name); }
    [[nodiscard]] bool exists(const QString& name) const;
    void writeFile(const QString& name, const QByteArray& bytes) const;

    // The fake: each run stores its arguments (without the program name) in
    // the next free run<N> file, prints listing.bin for "devices", then
    // sources hook.sh if the test wrote one.
    void installFakeAdb() const;
    void setHook(const QByteArray& script) const { writeFile(QStringLiteral("hook.sh"), script); }
    void setListing(const QByteArray& bytes) const {
        writeFile(QStringLiteral("listing.bin"), bytes);
    }
    // The arguments of every run so far, in the order of the runs.
    [[nodiscard]] std::vector<QStringList> runs() const;
    void forgetRuns() const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Options with a plain pane in place of the browser and a web host that is
// never reached.
[[nodiscard]] TapdeckDlgOptions offlineDialogOptions();

// A dialog made ready as OnInitDialog leaves it; a version warning that may
// come up meanwhile is dismissed.
[[nodiscard]] std::unique_ptr<CTapdeckDlg>
createDialog(TapdeckDlgOptions options = offlineDialogOptions());

// Puts text into the device list as an entry and picks it as a user would.
void addAndChoose(CTapdeckDlg& dlg, const QString& text);
// The texts of the device list's entries.
[[nodiscard]] QStringList listEntries(const CTapdeckDlg& dlg);
void setCoordinates(const CTapdeckDlg& dlg, const QString& x, const QString& y);
