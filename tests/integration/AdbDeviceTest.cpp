// The device buttons against a simulated device through the real adb client:
// the core's dialog, the Qt window and the POSIX runner together, driven by
// clicks and typing.

#include "core/dialogs/ControlIds.h"
#include "fixtures/TestFolder.h"
#include "platform/qt/ToolRunnerPosix.h"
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

class AdbDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_device = new DeviceSimulator(); }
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
        m_wired = std::make_unique<WiredWindow>(m_runner);
        m_wired->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_wired->window));
    }
    void TearDown() override { m_wired.reset(); }

    // Refreshes and picks the simulated device as a user would.
    void selectDevice() {
        m_wired->clickButton(tapdeck::kIdOk);
        const qsizetype row = m_wired->shownDevices().indexOf(s_device->serial());
        ASSERT_GE(row, 0) << "the device is not listed";
        m_wired->clickDevice(static_cast<int>(row));
        ASSERT_EQ(m_wired->dialog.selection(), std::vector{s_device->serial().toStdU16String()});
    }

    static inline DeviceSimulator* s_device = nullptr;
    const tapdeck::fixtures::TestFolder m_folder;
    tapdeck::qt::ToolRunnerPosix m_runner;
    std::unique_ptr<WiredWindow> m_wired;
};

TEST_F(AdbDeviceTest, RefreshListsTheDeviceWithNothingSelected) {
    m_wired->clickButton(tapdeck::kIdOk);

    EXPECT_EQ(m_wired->shownDevices(), QStringList{s_device->serial()});
    EXPECT_TRUE(QByteArray::fromStdString(m_folder.read("result.txt").value_or(""))
                    .contains((s_device->serial() + QStringLiteral("\tdevice")).toUtf8()));
    EXPECT_TRUE(m_wired->window.selectedDevices().empty());
    EXPECT_TRUE(m_wired->messages.shown.empty());
}

TEST_F(AdbDeviceTest, TapReachesTheDeviceAtTheTypedPoint) {
    selectDevice();
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapXId), QStringLiteral("100"));
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapYId), QStringLiteral("200"));

    m_wired->clickButton(tapdeck::kTapId);

    EXPECT_TRUE(s_device->requestLog().contains(QStringLiteral(":input tap 100 200\n")))
        << s_device->requestLog().toStdString();
    EXPECT_TRUE(m_wired->messages.shown.empty());
}

TEST_F(AdbDeviceTest, CaptureBringsTheScreenAndRemovesTheDeviceFile) {
    selectDevice();

    m_wired->clickButton(tapdeck::kCaptureId);

    const QByteArray served = s_device->servedImage();
    ASSERT_FALSE(served.isEmpty());
    EXPECT_EQ(QByteArray::fromStdString(m_folder.read("screen.bmp").value_or("")), served);
    const QString log = s_device->requestLog();
    EXPECT_TRUE(log.contains(QStringLiteral(":screencap -p /sdcard/screen.bmp\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(":rm /sdcard/screen.bmp\n"))) << log.toStdString();
    QTemporaryDir elsewhere;
    EXPECT_NE(s_device->adb({QStringLiteral("-s"), s_device->serial(), QStringLiteral("pull"),
                             QStringLiteral("/sdcard/screen.bmp"),
                             elsewhere.filePath(QStringLiteral("again.bmp"))}),
              0)
        << "the capture left its file on the device";
}

// A farm's adb server elsewhere is named by ADB_SERVER_SOCKET alone: every
// adb the program starts takes the variable from its environment. Here the
// private server on its own loopback port stands in for the farm's.
TEST_F(AdbDeviceTest, ServerNamedOnlyByAdbServerSocketListsAndTaps) {
    const QByteArray serverPort = qgetenv("ANDROID_ADB_SERVER_PORT");
    ASSERT_FALSE(serverPort.isEmpty());
    qunsetenv("ANDROID_ADB_SERVER_PORT");
    qputenv("ADB_SERVER_SOCKET", "tcp:127.0.0.1:" + serverPort);
    const auto restore = qScopeGuard([&] {
        qunsetenv("ADB_SERVER_SOCKET");
        qputenv("ANDROID_ADB_SERVER_PORT", serverPort);
    });

    selectDevice();
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapXId), QStringLiteral("31"));
    QTest::keyClicks(m_wired->control<QLineEdit>(tapdeck::kTapYId), QStringLiteral("32"));
    m_wired->clickButton(tapdeck::kTapId);

    EXPECT_TRUE(s_device->requestLog().contains(QStringLiteral(":input tap 31 32\n")))
        << s_device->requestLog().toStdString();
    EXPECT_TRUE(m_wired->messages.shown.empty());
}

} // namespace
