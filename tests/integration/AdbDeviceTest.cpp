// The device buttons against a simulated device through the real adb
// server: the core's dialog, the Qt window and the POSIX runner together,
// driven by clicks and typing, once with adb client processes and once with
// the program talking to the server itself.

#include "core/adb/AdbProcessRunner.h"
#include "core/adb/AdbRequestRunner.h"
#include "core/adb/DeviceTracker.h"
#include "core/adb/ServerAddress.h"
#include "core/dialogs/ControlIds.h"
#include "fixtures/TestFolder.h"
#include "platform/posix/FileStorePosix.h"
#include "platform/posix/ServerSocketsPosix.h"
#include "platform/qt/ToolRunnerQt.h"
#include "platform/qt/WindowPostQt.h"
#include "support/DeviceSimulator.h"
#include "support/QtPrinters.h"
#include "support/WiredWindow.h"

#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using testsupport::WiredWindow;

enum class Route { Processes, Server };

class AdbDeviceTest : public ::testing::TestWithParam<Route> {
protected:
    // Two instances: the second refuses to stream, as an old device does.
    static void SetUpTestSuite() {
        s_device = new DeviceSimulator({.count = 2,
                                        .sizes = QStringLiteral("64x40,40x64"),
                                        .refuseExec = QStringLiteral("1")});
    }
    static void TearDownTestSuite() {
        delete s_device;
        s_device = nullptr;
    }

    // The working folder holds the real adb as ./adb.exe.
    void SetUp() override {
        ASSERT_TRUE(s_device->ok()) << s_device->error().toStdString();
        const QString adb = QStandardPaths::findExecutable(QStringLiteral("adb"));
        ASSERT_FALSE(adb.isEmpty()) << "the adb client is not installed";
        ASSERT_TRUE(QFile::link(adb, QString::fromStdString(m_folder.file("adb.exe"))));
        wire();
    }
    // The window and the runner of this test's route; the server's runner
    // finds the server as the environment names it now.
    void wire() {
        m_wired.reset();
        m_serverRunner = std::make_unique<tapdeck::AdbRequestRunner>(
            tapdeck::AdbRequestRunnerParts{.commands = m_processes,
                                           .toolFiles = m_toolFiles,
                                           .sockets = m_sockets,
                                           .files = m_files,
                                           .wait = m_wait,
                                           .server = tapdeck::adbServerFromEnvironment()});
        m_wired = std::make_unique<WiredWindow>(
            GetParam() == Route::Server ? static_cast<tapdeck::ToolRunner&>(*m_serverRunner)
                                        : m_processRunner);
        m_wired->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_wired->window));
    }
    // What the device was asked for a streamed capture: adb's client quotes
    // exec's words, the program sends the command as it is.
    [[nodiscard]] static QString streamRequest() {
        return GetParam() == Route::Server ? QStringLiteral("\texec:screencap -p\n")
                                           : QStringLiteral("\texec:screencap '-p'\n");
    }
    void TearDown() override { m_wired.reset(); }

    // Refreshes and picks the simulated instance as a user would.
    void selectDevice(int instance = 0) {
        m_wired->clickButton(tapdeck::kIdOk);
        const qsizetype row = m_wired->shownDevices().indexOf(s_device->serial(instance));
        ASSERT_GE(row, 0) << "the instance is not listed";
        m_wired->clickDevice(static_cast<int>(row));
        ASSERT_EQ(m_wired->dialog.selection(),
                  std::vector{s_device->serial(instance).toStdU16String()});
    }
    [[nodiscard]] QByteArray readFile(const QString& name) const {
        return QByteArray::fromStdString(m_folder.read(name.toStdString()).value_or(""));
    }

    static inline DeviceSimulator* s_device = nullptr;
    const tapdeck::fixtures::TestFolder m_folder;
    tapdeck::qt::ToolRunnerQt m_processes;
    tapdeck::AdbProcessRunner m_processRunner{m_processes};
    tapdeck::posix::ToolFilesPosix m_toolFiles;
    tapdeck::posix::ServerSocketsPosix m_sockets;
    tapdeck::posix::FileStorePosix m_files;
    tapdeck::qt::WindowWaitQt m_wait;
    std::unique_ptr<tapdeck::AdbRequestRunner> m_serverRunner;
    std::unique_ptr<WiredWindow> m_wired;
};

INSTANTIATE_TEST_SUITE_P(Routes, AdbDeviceTest, ::testing::Values(Route::Processes, Route::Server),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return info.param == Route::Server ? "Server" : "Processes";
                         });

TEST_P(AdbDeviceTest, RefreshListsTheDeviceWithNothingSelected) {
    m_wired->clickButton(tapdeck::kIdOk);

    QStringList shown = m_wired->shownDevices();
    shown.sort();
    QStringList serials = s_device->serials();
    serials.sort();
    EXPECT_EQ(shown, serials);
    // result.txt holds what "adb devices" prints, whichever way it was asked.
    const QByteArray listed = QByteArray::fromStdString(m_folder.read("result.txt").value_or(""));
    EXPECT_TRUE(listed.contains((s_device->serial() + QStringLiteral("\tdevice")).toUtf8()));
    QByteArray printed;
    ASSERT_EQ(s_device->adb({QStringLiteral("devices")}, &printed), 0);
    EXPECT_EQ(listed, printed);
    EXPECT_TRUE(m_wired->window.selectedRows().empty());
    EXPECT_TRUE(m_wired->messages.shown.empty());
}

TEST_P(AdbDeviceTest, TapReachesTheDeviceAtTheTypedPoint) {
    selectDevice();
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapXId), QStringLiteral("100"));
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapYId), QStringLiteral("200"));

    m_wired->clickButton(tapdeck::kTapId);

    const QString log = s_device->requestLog();
    EXPECT_TRUE(log.contains(QStringLiteral(":input tap 100 200\n"))) << log.toStdString();
    if (GetParam() == Route::Server) {
        // The program's own request, without the TERM that adb's client
        // passes on from its environment.
        EXPECT_TRUE(log.contains(QStringLiteral("\topen\tshell,v2,raw:input tap 100 200\n")))
            << log.toStdString();
    }
    EXPECT_TRUE(m_wired->messages.shown.empty());
}

// The screen comes in one stream; nothing is stored on the device.
TEST_P(AdbDeviceTest, CaptureStreamsTheScreenIntoScreenBmp) {
    selectDevice();

    m_wired->clickButton(tapdeck::kCaptureId);

    const QByteArray served = s_device->servedImage();
    ASSERT_FALSE(served.isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("screen.bmp")), served);
    const QString log = s_device->requestLog();
    EXPECT_TRUE(log.contains(streamRequest())) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("/sdcard/"))) << log.toStdString();
    EXPECT_TRUE(m_wired->messages.shown.empty());
}

// A device that refuses to stream gets the three steps: screencap into a
// file on the device, pull, and the device's copy removed.
TEST_P(AdbDeviceTest, CaptureOfADeviceThatCannotStreamTakesThreeSteps) {
    selectDevice(1);

    m_wired->clickButton(tapdeck::kCaptureId);

    const QByteArray served = s_device->servedImage(1);
    ASSERT_FALSE(served.isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("screen.bmp")), served);
    const QString log = s_device->requestLog(1);
    EXPECT_TRUE(log.contains(QStringLiteral(":screencap -p /sdcard/screen.bmp\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(":rm /sdcard/screen.bmp\n"))) << log.toStdString();
    QTemporaryDir elsewhere;
    EXPECT_NE(s_device->adb({QStringLiteral("-s"), s_device->serial(1), QStringLiteral("pull"),
                             QStringLiteral("/sdcard/screen.bmp"),
                             elsewhere.filePath(QStringLiteral("again.bmp"))}),
              0)
        << "the capture left its file on the device";
    EXPECT_TRUE(m_wired->messages.shown.empty());
    EXPECT_FALSE(m_folder.exists("screen.bmp.part"));
}

// Both instances selected: one tap reaches each, and one capture writes a
// file for each by its own route, leaving screen.bmp alone.
TEST_P(AdbDeviceTest, SeveralSelectedAreTappedAndCapturedAtOnce) {
    selectDevice(0);
    const int other = static_cast<int>(m_wired->shownDevices().indexOf(s_device->serial(1)));
    m_wired->clickDevice(other, Qt::ControlModifier);
    ASSERT_EQ(m_wired->dialog.selection().size(), 2u);
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapXId), QStringLiteral("5"));
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapYId), QStringLiteral("6"));

    m_wired->clickButton(tapdeck::kTapId);
    m_wired->clickButton(tapdeck::kCaptureId);

    for (const int instance : {0, 1}) {
        SCOPED_TRACE(instance);
        EXPECT_TRUE(s_device->requestLog(instance).contains(QStringLiteral(":input tap 5 6\n")));
        QString file = QStringLiteral("screen_") + s_device->serial(instance) + ".bmp";
        file.replace(QLatin1Char(':'), QLatin1Char('_'));
        EXPECT_EQ(readFile(file), s_device->servedImage(instance));
    }
    EXPECT_FALSE(m_folder.exists("screen.bmp"));
    EXPECT_TRUE(m_wired->messages.shown.empty());
}

// A farm's adb server elsewhere is named by ADB_SERVER_SOCKET alone: every
// adb the program starts takes the variable from its environment. Here the
// private server on its own loopback port stands in for the farm's.
TEST_P(AdbDeviceTest, ServerNamedOnlyByAdbServerSocketListsAndTaps) {
    const QByteArray serverPort = qgetenv("ANDROID_ADB_SERVER_PORT");
    ASSERT_FALSE(serverPort.isEmpty());
    qunsetenv("ANDROID_ADB_SERVER_PORT");
    qputenv("ADB_SERVER_SOCKET", "tcp:127.0.0.1:" + serverPort);
    const auto restore = qScopeGuard([&] {
        qunsetenv("ADB_SERVER_SOCKET");
        qputenv("ANDROID_ADB_SERVER_PORT", serverPort);
    });
    wire();

    selectDevice();
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapXId), QStringLiteral("31"));
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapYId), QStringLiteral("32"));
    m_wired->clickButton(tapdeck::kTapId);

    EXPECT_TRUE(s_device->requestLog().contains(QStringLiteral(":input tap 31 32\n")))
        << s_device->requestLog().toStdString();
    EXPECT_TRUE(m_wired->messages.shown.empty());
}

// adb's own server tells the tracker of instances as they go and come, with
// no refresh in between.
TEST_P(AdbDeviceTest, TrackerFollowsTheServersListAsInstancesGoAndCome) {
    if (GetParam() != Route::Server)
        GTEST_SKIP() << "the tracker talks to the server itself";
    tapdeck::posix::ServerSocketsPosix sockets;
    tapdeck::qt::WindowPostQt windowPost;
    std::vector<std::string> lists;
    tapdeck::DeviceTracker tracker({sockets, windowPost, tapdeck::adbServerFromEnvironment()},
                                   [&](std::string list) { lists.push_back(std::move(list)); });
    const auto ready = [&](int instance) {
        const std::string line = s_device->serial(instance).toStdString() + "\tdevice\n";
        return !lists.empty() && lists.back().find(line) != std::string::npos;
    };
    // Whatever the test leaves, the other tests find both instances there.
    const auto reconnect = qScopeGuard([&] { s_device->adb({"connect", s_device->serial(1)}); });

    tracker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready(0) && ready(1); }, 10000));

    ASSERT_EQ(s_device->adb({"disconnect", s_device->serial(1)}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ready(0) && !ready(1); }, 10000));

    ASSERT_EQ(s_device->adb({"connect", s_device->serial(1)}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ready(0) && ready(1); }, 10000));
}

} // namespace
