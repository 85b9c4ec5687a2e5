#pragma once
// A simulated Android device on loopback, reached through the real adb
// client with a private adb server, for tests and benchmarks.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class DeviceSimulator {
public:
    // Starts the simulator and a private adb server (its port goes into this
    // process's environment, so every adb started from here uses it) and
    // connects the two. ok() tells whether all of it worked.
    DeviceSimulator();
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] const QString& error() const { return m_error; }
    // "127.0.0.1:PORT", as adb lists the device.
    [[nodiscard]] const QString& serial() const { return m_serial; }
    // The service requests the device has received so far, one per line.
    [[nodiscard]] QString requestLog() const;
    // The image the device's screencap produces.
    [[nodiscard]] QByteArray servedImage() const;
    // Runs the adb client with arguments; returns its exit code (-1 when it
    // did not finish within 30 s).
    int adb(const QStringList& arguments, QByteArray* output = nullptr) const;

private:
    bool fail(const QString& why);

    QTemporaryDir m_dir;
    QProcess m_simulator;
    QString m_serial;
    QByteArray m_previousServerPort;
    bool m_serverStarted = false;
    bool m_ok = false;
    QString m_error;
};
