#pragma once
// A temporary folder made the working folder for one test, where a fake
// adb.exe notes the arguments of every run.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

class AdbTestFolder {
public:
    AdbTestFolder();
    ~AdbTestFolder();
    AdbTestFolder(const AdbTestFolder&) = delete;
    AdbTestFolder& operator=(const AdbTestFolder&) = delete;

    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return m_dir.filePath(name); }
    [[nodiscard]] bool exists(const QString& name) const;
    void writeFile(const QString& name, const QByteArray& bytes) const;
    [[nodiscard]] QByteArray readFile(const QString& name) const;

    // The fake at path (default: adb.exe here). Each run appends the path it
    // was started by to tools.log, writes its arguments one per line into
    // the next free run<N> here, prints listing.bin for "devices", then
    // sources hook.sh if the test wrote one.
    void installFakeAdb(const QString& path = QStringLiteral("adb.exe")) const;
    void setHook(const QByteArray& script) const { writeFile(QStringLiteral("hook.sh"), script); }
    void setListing(const QByteArray& bytes) const {
        writeFile(QStringLiteral("listing.bin"), bytes);
    }
    // The arguments of every run so far, in the order of the runs.
    [[nodiscard]] std::vector<QStringList> runs() const;
    // The paths the fakes were started by, one per run.
    [[nodiscard]] QStringList toolsRun() const;
    void forgetRuns() const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
