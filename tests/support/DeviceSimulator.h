#pragma once
// A simulated Android device on loopback, reached through the real adb
// client with a private adb server, for tests and benchmarks.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// What the simulated instances are like; see tools/device_sim.
struct SimulatedInstances {
    int count = 1;
    QString sizes = {};      // "WxH,WxH,...", by instance; empty: the simulator's own
    int delayMs = 0;         // device-side cost of each input and screencap
    QString refuseExec = {}; // instance indexes that refuse to stream, "0,2"
    // Another simulator taking the same arguments (bench/NativeDevice.cpp);
    // empty: tools/device_sim.
    QString program = {};
};

class DeviceSimulator {
public:
    // Starts the simulator and a private adb server (its port goes into this
    // process's environment, so every adb started from here uses it) and
    // connects the two. ok() tells whether all of it worked.
    explicit DeviceSimulator(const SimulatedInstances& instances = {});
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] const QString& error() const { return m_error; }
    // "127.0.0.1:PORT", as adb lists the instance.
    [[nodiscard]] const QString& serial(int instance = 0) const { return m_serials.at(instance); }
    [[nodiscard]] const QStringList& serials() const { return m_serials; }
    // The service requests the instance has received so far, one per line.
    [[nodiscard]] QString requestLog(int instance = 0) const;
    // The image the instance's screencap produces.
    [[nodiscard]] QByteArray servedImage(int instance = 0) const;
    // Runs the adb client with arguments; returns its exit code (-1 when it
    // did not finish within 30 s).
    int adb(const QStringList& arguments, QByteArray* output = nullptr) const;

private:
    bool fail(const QString& why);

    QTemporaryDir m_dir;
    QProcess m_simulator;
    QStringList m_serials;
    QByteArray m_previousServerPort;
    bool m_serverStarted = false;
    bool m_ok = false;
    QString m_error;
};
