/*
 * Runs an external device simulator in a temporary folder, points adb at a private server port
 * through the environment, and connects the adb client to each simulated instance. The constructor
 * goes through the steps in order: port file, start-server, connect, then waiting until every
 * serial shows as a device. A failing step records its reason through fail() and returns with ok()
 * false. The destructor kills the server if start-server was reached, stops the simulator, then
 * restores or unsets the environment variable. requestLog and servedImage read the files the
 * simulator writes there by instance index.
 */
#include "support/DeviceSimulator.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <algorithm>

namespace {
QString path(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(QString::fromLatin1(name));
}

// Listening on port 0 makes the system choose an unused loopback port; its number is returned
// after the probe closes.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

DeviceSimulator::DeviceSimulator(const SimulatedInstances& instances) {
    if (!m_dir.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return;
    }
    // qgetenv gives a null array when the variable is unset, which the destructor uses to choose
    // between unsetting and restoring it.
    m_previousServerPort = qgetenv("ANDROID_ADB_SERVER_PORT");
    qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(freeLoopbackPort()));

    m_simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral(TAPDECK_SOURCE_DIR "/tools/device_sim/adb_device_sim.py"),
                          QStringLiteral("--instances"),
                          QString::number(instances.count),
                          QStringLiteral("--port"),
                          QStringLiteral("0"),
                          QStringLiteral("--port-file"),
                          path(m_dir, "port"),
                          QStringLiteral("--log"),
                          path(m_dir, "requests-{index}.log"),
                          QStringLiteral("--dump-image"),
                          path(m_dir, "served-{index}.png")};
    if (!instances.sizes.isEmpty())
        arguments << QStringLiteral("--sizes") << instances.sizes;
    if (instances.delayMs > 0)
        arguments << QStringLiteral("--delay-ms") << QString::number(instances.delayMs);
    if (!instances.refuseExec.isEmpty())
        arguments << QStringLiteral("--refuse-exec") << instances.refuseExec;
    // A custom program gets the same options without the script path at the front of the list.
    if (instances.program.isEmpty()) {
        m_simulator.start(QStringLiteral("python3"), arguments);
    } else {
        arguments.removeFirst(); // the Python simulator's script
        m_simulator.start(instances.program, arguments);
    }
    if (!m_simulator.waitForStarted(10'000)) {
        fail(QStringLiteral("the simulator did not start"));
        return;
    }
    QByteArray ports;
    const QDeadlineTimer deadline(30'000);
    // Polls every 50 ms for the port file, giving up after 30 s or as soon as the simulator is no
    // longer running.
    while (ports.isEmpty() && !deadline.hasExpired() && m_simulator.state() == QProcess::Running) {
        QFile portFile(path(m_dir, "port"));
        if (portFile.open(QIODevice::ReadOnly))
            ports = portFile.readAll().trimmed();
        if (ports.isEmpty())
            QThread::msleep(50);
    }
    for (const QByteArray& port : ports.split('\n'))
        m_serials << QStringLiteral("127.0.0.1:") + QString::fromLatin1(port.trimmed());
    if (ports.isEmpty() || m_serials.size() != instances.count) {
        fail(QStringLiteral("the simulator did not report its ports"));
        return;
    }

    // Set before start-server, so the destructor sends kill-server even when start-server reports
    // failure.
    m_serverStarted = true;
    if (adb({QStringLiteral("start-server")}) != 0) {
        fail(QStringLiteral("adb start-server failed"));
        return;
    }
    for (const QString& serial : m_serials)
        adb({QStringLiteral("connect"), serial});
    // Allows 20 s plus 500 ms per instance; for example, three instances get 21.5 s.
    const QDeadlineTimer online(20'000 + 500 * instances.count);
    while (!online.hasExpired()) {
        QByteArray listing;
        adb({QStringLiteral("devices")}, &listing);
        // Each serial must appear followed by a tab and "device"; a serial listed in any other
        // state does not match.
        if (std::all_of(m_serials.begin(), m_serials.end(), [&](const QString& serial) {
                return listing.contains((serial + QStringLiteral("\tdevice")).toLatin1());
            })) {
            m_ok = true;
            return;
        }
        QThread::msleep(100);
    }
    fail(QStringLiteral("the simulated instances never came online"));
}

DeviceSimulator::~DeviceSimulator() {
    if (m_serverStarted)
        adb({QStringLiteral("kill-server")});
    // Asks the simulator to stop, kills it if it has not finished within 5 s, then waits up to 5 s
    // more.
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

QString DeviceSimulator::requestLog(int instance) const {
    QFile log(m_dir.filePath(QStringLiteral("requests-%1.log").arg(instance)));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QByteArray DeviceSimulator::servedImage(int instance) const {
    QFile image(m_dir.filePath(QStringLiteral("served-%1.png").arg(instance)));
    return image.open(QIODevice::ReadOnly) ? image.readAll() : QByteArray();
}

// The client inherits this process's environment, including the server port set by the
// constructor. Its error output is merged into output. A time-out or an abnormal exit gives -1.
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
