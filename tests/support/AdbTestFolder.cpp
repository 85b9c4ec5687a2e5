/*
 * Makes a temporary folder the working folder while the object lives, and sets the earlier working
 * folder back on destruction. The fake tool it writes there is a shell script. Each run appends
 * its start path to tools.log, records its arguments in the lowest unused run<N>, prints
 * listing.bin for devices and sources hook.sh. runs, toolsRun and forgetRuns read or delete
 * exactly those files, so they depend on the script's file names.
 */
#include "support/AdbTestFolder.h"

#include <QDir>
#include <QFile>

namespace {
// run<N> numbering starts at 0 and takes the lowest missing N, so the files stay consecutive;
// runs() relies on that when it stops at the first one missing.
constexpr char kFakeAdb[] = R"(#!/bin/sh
printf '%s\n' "$0" >> tools.log
n=0
while [ -e "run$n" ]; do n=$((n + 1)); done
printf '%s\n' "$@" > "run$n"
if [ "$1" = devices ] && [ -f listing.bin ]; then cat listing.bin; fi
if [ -f hook.sh ]; then . ./hook.sh; fi
exit 0
)";
} // namespace

AdbTestFolder::AdbTestFolder() : m_previous(QDir::currentPath()) {
    // When the temporary folder could not be made, the working folder is left alone, and the
    // destructor still restores m_previous.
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

QByteArray AdbTestFolder::readFile(const QString& name) const {
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void AdbTestFolder::installFakeAdb(const QString& path) const {
    const QString target = QDir(m_dir.path()).filePath(path);
    QFile file(target);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(kFakeAdb);
    file.close();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::vector<QStringList> AdbTestFolder::runs() const {
    std::vector<QStringList> runs;
    for (int n = 0;; ++n) {
        QFile file(filePath(QStringLiteral("run%1").arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            break;
        QList<QByteArray> lines = file.readAll().split('\n');
        // printf ends every argument with a newline, so split yields one extra element after the
        // last line end.
        lines.removeLast(); // what follows the last line end
        QStringList arguments;
        for (const QByteArray& line : lines)
            arguments << QString::fromUtf8(line);
        runs.push_back(arguments);
    }
    return runs;
}

QStringList AdbTestFolder::toolsRun() const {
    // With no tools.log, readFile gives empty bytes, split gives one empty string, and removeLast
    // leaves an empty list.
    QStringList tools = QString::fromUtf8(readFile(QStringLiteral("tools.log"))).split(u'\n');
    tools.removeLast();
    return tools;
}

void AdbTestFolder::forgetRuns() const {
    // Removes run0, run1 and so on up to the first that cannot be removed, which matches the
    // fake's lowest-free numbering.
    for (int n = 0; QFile::remove(filePath(QStringLiteral("run%1").arg(n))); ++n) {
    }
    QFile::remove(filePath(QStringLiteral("tools.log")));
}
