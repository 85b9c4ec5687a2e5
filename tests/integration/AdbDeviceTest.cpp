// The device buttons against a simulated device through the real adb client.

#include "app/TapdeckDlg.h"
#include "res/Resource.h"
#include "support/AdbTestFolder.h"
#include "support/DeviceSimulator.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class AdbDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_device = new DeviceSimulator(); }
    static void TearDownTestSuite() {
        delete s_device;
        s_device = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_device->ok()) << s_device->error().toStdString();
        ASSERT_TRUE(m_work.isValid());
        const QString adb = QStandardPaths::findExecutable(QStringLiteral("adb"));
        ASSERT_FALSE(adb.isEmpty()) << "the adb client is not installed";
        ASSERT_TRUE(QFile::link(adb, m_work.filePath(QStringLiteral("adb.exe"))));
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_work.path());

        TapdeckDlgOptions options = offlineDialogOptions();
        options.webHost = WebHostAddresses::forHost(QStringLiteral("ftp://127.0.0.1:9"));
        m_dlg = std::make_unique<CTapdeckDlg>(nullptr, options);
        ASSERT_TRUE(m_dlg->Create());
    }
    void TearDown() override {
        m_dlg.reset();
        QDir::setCurrent(m_previous);
    }

    QListWidget* list() const {
        return qobject_cast<QListWidget*>(m_dlg->GetDlgItem(IDC_DEVICE_LIST));
    }

    // Refreshes and picks the simulated device as a user would.
    void selectDevice() {
        m_dlg->OnRefreshList();
        const auto found = list()->findItems(s_device->serial(), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list()->setCurrentItem(found.front());
        ASSERT_EQ(m_dlg->serial(), s_device->serial());
    }

    static inline DeviceSimulator* s_device = nullptr;
    QTemporaryDir m_work;
    QString m_previous;
    std::unique_ptr<CTapdeckDlg> m_dlg;
};

TEST_F(AdbDeviceTest, RefreshListsTheDeviceAndLeavesResultTxt) {
    m_dlg->OnRefreshList();
    QStringList entries;
    for (int i = 0; i < list()->count(); ++i)
        entries << list()->item(i)->text();
    EXPECT_EQ(entries, QStringList{s_device->serial()});
    EXPECT_TRUE(QFile::exists(QStringLiteral("result.txt")));
    EXPECT_TRUE(m_dlg->serial().isEmpty()) << "a refresh leaves nothing selected";
}

TEST_F(AdbDeviceTest, TapReachesTheDeviceAtTheTypedPoint) {
    selectDevice();
    qobject_cast<QLineEdit*>(m_dlg->GetDlgItem(IDC_TAP_X))->setText(QStringLiteral("100"));
    qobject_cast<QLineEdit*>(m_dlg->GetDlgItem(IDC_TAP_Y))->setText(QStringLiteral("200"));
    m_dlg->OnTap();
    EXPECT_TRUE(s_device->requestLog().contains(QStringLiteral(":input tap 100 200\n")))
        << s_device->requestLog().toStdString();
}

TEST_F(AdbDeviceTest, CaptureBringsTheScreenAndRemovesTheDeviceFile) {
    selectDevice();
    m_dlg->OnCapture();
    QFile screen(QStringLiteral("screen.bmp"));
    ASSERT_TRUE(screen.open(QIODevice::ReadOnly)) << "no screen.bmp";
    EXPECT_EQ(screen.readAll(), s_device->servedImage());
    const QString log = s_device->requestLog();
    EXPECT_TRUE(log.contains(QStringLiteral(":screencap -p /sdcard/screen.bmp\n")));
    EXPECT_TRUE(log.contains(QStringLiteral(":rm /sdcard/screen.bmp\n")));
    QTemporaryDir elsewhere;
    EXPECT_NE(s_device->adb({QStringLiteral("-s"), s_device->serial(), QStringLiteral("pull"),
                             QStringLiteral("/sdcard/screen.bmp"),
                             elsewhere.filePath(QStringLiteral("again.bmp"))}),
              0)
        << "the capture left its file on the device";
}

} // namespace
