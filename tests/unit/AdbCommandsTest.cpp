// The adb command lines as the tool receives them, and how the two ways of
// running them behave when the tool is missing, hangs or the user clicks.

#include "support/AdbTestFolder.h"
#include "support/FakeClipboard.h"
#include "support/ModalBoxWatcher.h"
#include "support/QtPrinters.h"

#include "res/Resource.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QStringList tapArguments(const QString& serial) {
    return {QStringLiteral("-s"),    serial,
            QStringLiteral("shell"), QStringLiteral("input"),
            QStringLiteral("tap"),   QStringLiteral("100"),
            QStringLiteral("200")};
}

class AdbCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_folder.installFakeAdb();
    }

    AdbTestFolder m_folder;
};

// Whatever a serial holds, the direct route hands it to adb as one argument,
// exactly as listed; nothing in it is taken as shell syntax or as a break
// between arguments.
TEST_F(AdbCommandsTest, EverySerialReachesAdbAsOneUnchangedArgument) {
    const QString serials[] = {
        QStringLiteral("emulator-5554"),
        QStringLiteral("with blank"),
        QStringLiteral("tab\there"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("a\\\\\"b"),       // two backslashes before a quote
        QStringLiteral("trailing\\\\"),   // backslashes at the end
        QStringLiteral("quoted end\\\\"), // ... of an argument that needs quotes
        QStringLiteral("a;touch pwned"),
        QStringLiteral("$(touch pwned)"),
        QStringLiteral("`touch pwned`"),
        QStringLiteral("a && touch pwned"),
        QStringLiteral("갤럭시 탭 에뮬레이터-5554"),
    };
    const auto dlg = createDialog();
    setCoordinates(*dlg, QStringLiteral("100"), QStringLiteral("200"));
    for (const QString& serial : serials) {
        SCOPED_TRACE(serial.toStdString());
        m_folder.forgetRuns();
        addAndChoose(*dlg, serial);
        ASSERT_EQ(dlg->serial(), serial);

        dlg->OnTap();

        const auto runs = m_folder.runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], tapArguments(serial));
        EXPECT_TRUE(dlg->command().endsWith(QStringLiteral(" shell input tap  100 200")));
    }
    EXPECT_FALSE(m_folder.exists(QStringLiteral("pwned")));
}

TEST_F(AdbCommandsTest, TapLineTakesXThenYByTheConversionRules) {
    struct Case {
        const char16_t* x;
        const char16_t* y;
        const char16_t* line;
    };
    const Case cases[] = {
        {u"100", u"200", u"adb.exe -s emulator-5554 shell input tap  100 200"},
        {u"", u"", u"adb.exe -s emulator-5554 shell input tap  0 0"},
        {u"120", u"", u"adb.exe -s emulator-5554 shell input tap  120 0"},
        {u"", u"40", u"adb.exe -s emulator-5554 shell input tap  0 40"},
        {u"2147483648", u"12ab", u"adb.exe -s emulator-5554 shell input tap  2147483647 12"},
    };
    const auto dlg = createDialog();
    addAndChoose(*dlg, QStringLiteral("emulator-5554"));
    for (const Case& c : cases) {
        const QString x = QString::fromUtf16(c.x);
        const QString y = QString::fromUtf16(c.y);
        SCOPED_TRACE((x + u'/' + y).toStdString());
        setCoordinates(*dlg, x, y);
        dlg->OnTap();
        EXPECT_EQ(dlg->command(), QString::fromUtf16(c.line));
    }
}

// Each step starts only after the one before has ended, and a failed step
// does not stop the ones after it.
TEST_F(AdbCommandsTest, CaptureRunsScreencapPullRemoveInTurnEvenAfterAFailure) {
    m_folder.setHook(R"(case "$4" in screencap) sleep 0.3; touch screencap.ended; exit 1;; esac
if [ "$3" = pull ] && [ -e screencap.ended ]; then touch pull.after.screencap; fi
)");
    const QString serial = QStringLiteral("with blank");
    const auto dlg = createDialog();
    addAndChoose(*dlg, serial);

    dlg->OnCapture();

    const auto runs = m_folder.runs();
    ASSERT_EQ(runs.size(), 3u);
    const QString s = QStringLiteral("-s");
    EXPECT_EQ(runs[0], (QStringList{s, serial, "shell", "screencap", "-p", "/sdcard/screen.bmp"}));
    EXPECT_EQ(runs[1], (QStringList{s, serial, "pull", "/sdcard/screen.bmp", "screen.bmp"}));
    EXPECT_EQ(runs[2], (QStringList{s, serial, "shell", "rm", "/sdcard/screen.bmp"}));
    EXPECT_TRUE(m_folder.exists(QStringLiteral("pull.after.screencap")));
    EXPECT_TRUE(dlg->command().endsWith(QStringLiteral(" shell rm /sdcard/screen.bmp")));
}

// The listing goes through the shell, never names a device, and leaves the
// list freshly filled with nothing chosen.
TEST_F(AdbCommandsTest, ListingLineCarriesNoSerialAndClearsTheChoice) {
    m_folder.setListing("List of devices attached\nemulator-5554\tdevice\n\n");
    const auto dlg = createDialog();
    addAndChoose(*dlg, QStringLiteral("chosen-before"));

    dlg->OnRefreshList();

    const auto runs = m_folder.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], QStringList{QStringLiteral("devices")});
    EXPECT_EQ(dlg->command(), QStringLiteral("adb.exe devices > result.txt"));
    EXPECT_EQ(listEntries(*dlg), QStringList{QStringLiteral("emulator-5554")});
    EXPECT_TRUE(dlg->serial().isEmpty());
    const auto* list = qobject_cast<QListWidget*>(dlg->GetDlgItem(IDC_DEVICE_LIST));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_TRUE(m_folder.exists(QStringLiteral("result.txt")));
}

// A missing tool is no reason to wait or to speak up; the capture still
// composes and tries its later steps.
TEST(AdbMissingTest, TapAndCaptureReturnAtOnceWithoutAMessage) {
    const AdbTestFolder folder; // no adb.exe in it
    ASSERT_TRUE(folder.isValid());
    const auto dlg = createDialog(); // with the normal time limit
    addAndChoose(*dlg, QStringLiteral("emulator-5554"));
    const ModalBoxWatcher boxes;
    QElapsedTimer clock;
    clock.start();

    dlg->OnTap();
    EXPECT_EQ(dlg->command(), QStringLiteral("adb.exe -s emulator-5554 shell input tap  0 0"));
    dlg->OnCapture();
    EXPECT_EQ(dlg->command(),
              QStringLiteral("adb.exe -s emulator-5554 shell rm /sdcard/screen.bmp"));

    EXPECT_LT(clock.elapsed(), 10'000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.boxes().empty());
}

bool processIsGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) state ...": a zombie has ended and only waits to be reaped.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

bool becomesGone(qint64 pid) {
    const QDeadlineTimer deadline(5s);
    while (!processIsGone(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

TapdeckDlgOptions withShortLimit() {
    TapdeckDlgOptions options = offlineDialogOptions();
    options.commandTimeLimit = 500ms;
    return options;
}

// A tool that never ends is stopped at the limit, and the handler goes on as
// after any failed run: the capture still tries every step.
TEST_F(AdbCommandsTest, HungToolIsStoppedAtTheLimitAndTheCaptureGoesOn) {
    m_folder.setHook("sleep 60\n");
    const auto dlg = createDialog(withShortLimit());
    addAndChoose(*dlg, QStringLiteral("emulator-5554"));
    QElapsedTimer clock;
    clock.start();

    dlg->OnCapture();

    EXPECT_LT(clock.elapsed(), 10'000);
    EXPECT_EQ(m_folder.runs().size(), 3u);
}

// What the hung tool started itself goes with it, on either route.
TEST_F(AdbCommandsTest, HungToolsOwnChildIsStoppedToo) {
    m_folder.setHook("sleep 60 &\necho $! > child.pid\nwait\n");
    const auto dlg = createDialog(withShortLimit());
    addAndChoose(*dlg, QStringLiteral("emulator-5554"));
    const ModalBoxWatcher boxes;
    const std::pair<const char*, void (CTapdeckDlg::*)()> routes[] = {
        {"direct", &CTapdeckDlg::OnTap},
        {"shell", &CTapdeckDlg::OnRefreshList},
    };
    for (const auto& [name, handler] : routes) {
        SCOPED_TRACE(name);
        QFile::remove(m_folder.filePath(QStringLiteral("child.pid")));
        QElapsedTimer clock;
        clock.start();

        ((*dlg).*handler)();

        EXPECT_LT(clock.elapsed(), 10'000);
        QFile pidFile(m_folder.filePath(QStringLiteral("child.pid")));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const qint64 child = pidFile.readAll().trimmed().toLongLong();
        ASSERT_GT(child, 0);
        EXPECT_TRUE(becomesGone(child));
    }
}

// A click made while adb runs is handled after the handler has returned,
// not in the middle of it.
TEST_F(AdbCommandsTest, ClickDuringARunIsHandledAfterTheHandlerReturns) {
    m_folder.setHook("sleep 0.5\n");
    TapdeckDlgOptions options = offlineDialogOptions();
    options.clipboard = std::make_shared<FakeClipboard>();
    const auto dlg = createDialog(options);
    dlg->show();
    addAndChoose(*dlg, QStringLiteral("emulator-5554"));
    auto* copy = qobject_cast<QPushButton*>(dlg->GetDlgItem(IDC_COPY));
    ASSERT_NE(copy, nullptr);
    QStringList order;
    QObject::connect(copy, &QPushButton::clicked, [&] { order << QStringLiteral("copy clicked"); });
    QTimer::singleShot(0, [&] {
        const QPointF at(copy->width() / 2.0, copy->height() / 2.0);
        const QPointF global = copy->mapToGlobal(at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held =
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QCoreApplication::postEvent(
                copy, new QMouseEvent(type, at, global, Qt::LeftButton, held, Qt::NoModifier));
        }
        order << QStringLiteral("clicked during the run");
    });

    dlg->OnTap();
    order << QStringLiteral("tap returned");
    QCoreApplication::processEvents();

    EXPECT_EQ(order, (QStringList{QStringLiteral("clicked during the run"),
                                  QStringLiteral("tap returned"), QStringLiteral("copy clicked")}));
}

} // namespace
