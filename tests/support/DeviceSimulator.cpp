#include "support/DeviceSimulator.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

namespace {
QString path(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(QString::fromLatin1(name));
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

DeviceSimulator::DeviceSimulator() {
    if (!m_dir.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return;
    }
    m_previousServerPort = qgetenv("ANDROID_ADB_SERVER_PORT");
    qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(freeLoopbackPort()));

    m_simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_simulator.start(QStringLiteral("python3"),
                      {QStringLiteral(TAPDECK_SOURCE_DIR "/tools/device_sim/adb_device_sim.py"),
                       QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"),
                       path(m_dir, "port"), QStringLiteral("--log"), path(m_dir, "requests.log"),
                       QStringLiteral("--dump-image"), path(m_dir, "served.png")});
    if (!m_simulator.waitForStarted(10'000)) {
        fail(QStringLiteral("the simulator did not start"));
        return;
    }
    QByteArray port;
    const QDeadlineTimer deadline(15'000);
    while (port.isEmpty() && !deadline.hasExpired() && m_simulator.state() == QProcess::Running) {
        QFile portFile(path(m_dir, "port"));
        if (portFile.open(QIODevice::ReadOnly))
            port = portFile.readAll().trimmed();
        if (port.isEmpty())
            QThread::msleep(50);
    }
    if (port.isEmpty()) {
        fail(QStringLiteral("the simulator did not report its port"));
        return;
    }
    m_serial = QStringLiteral("127.0.0.1:") + QString::fromLatin1(port);

    m_serverStarted = true;
    if (adb({QStringLiteral("start-server")}) != 0) {
        fail(QStringLiteral("adb start-server failed"));
        return;
    }
    adb({QStringLiteral("connect"), m_serial});
    const QDeadlineTimer online(20'000);
    while (!online.hasExpired()) {
        QByteArray listing;
        adb({QStringLiteral("devices")}, &listing);
        if (listing.contains((m_serial + QStringLiteral("\tdevice")).toLatin1())) {
            m_ok = true;
            return;
        }
        QThread::msleep(100);
    }
    fail(QStringLiteral("the simulated device never came online"));
}

DeviceSimulator::~DeviceSimulator() {
    if (m_serverStarted)
        adb({QStringLiteral("kill-server")});
    m_simulator.terminate();
    if (!m_simulator.waitForFinished(5000))
        m_simulator.kill();
    m_simulator.waitForFinished(5000);
    if (m_previousServerPort.isNull())
        qunsetenv("ANDROID_ADB_SERVER_PORT");
    else
        qputenv("ANDROID_ADB_SERVER_PORT", m_previousServerPort);
}

bool DeviceSimulator::fail(const QString& why) {
    m_error = why;
    m_ok = false;
    return false;
}

QString DeviceSimulator::requestLog() const {
    QFile log(path(m_dir, "requests.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QByteArray DeviceSimulator::servedImage() const {
    QFile image(path(m_dir, "served.png"));
    return image.open(QIODevice::ReadOnly) ? image.readAll() : QByteArray();
}

int DeviceSimulator::adb(const QStringList& arguments, QByteArray* output) const {
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("adb"), arguments);
    if (!client.waitForFinished(30'000)) {
        client.kill();
        client.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = client.readAll();
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}
