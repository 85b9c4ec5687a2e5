// The main window as a user meets it: its controls, keys, window menu and
// About box.

#include "app/AboutDlg.h"
#include "app/IconPosition.h"
#include "app/TapdeckDlg.h"
#include "res/Resource.h"
#include "support/AdbTestFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A pane without a browser engine behind it, and a host that is never asked
// (not http), so no version warning interrupts these tests.
TapdeckDlgOptions offlineOptions() {
    // Starts from the offline options and swaps only the host, which uses ftp on port 9;
    // VersionCheckTest shows that a non-http address is answered with 300 and no connection is
    // made.
    TapdeckDlgOptions options = offlineDialogOptions();
    options.webHost = WebHostAddresses::forHost(QStringLiteral("ftp://127.0.0.1:9"));
    return options;
}

// Runs each test in a folder whose adb.exe lists no device.
class MainDialogTest : public ::testing::Test {
protected:
    // Every test runs with the fake adb installed, so a refresh never reaches a real adb.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_folder.installFakeAdb();
    }

    AdbTestFolder m_folder;
};

// The categories that kindOf can tell apart; Pane is the fallback for any other widget.
enum class Kind { Button, DefaultButton, Label, List, Edit, Pane };

// A control's place is given in dialog units; an id of -1 marks a control that has no id to look
// up.
struct ExpectedControl {
    int id;
    Kind kind;
    const char16_t* text;
    int x, y, cx, cy;
};

// The order of this table must match dlg.controls(), since the two are compared index by index.
const ExpectedControl kMainLayout[] = {
    {1, Kind::DefaultButton, u"목록 갱신", 7, 113, 42, 14},
    {2, Kind::Button, u"종료", 261, 7, 31, 14},
    {-1, Kind::Label, u"Tapdeck", 7, 7, 121, 8},
    {1001, Kind::List, u"", 7, 32, 120, 70},
    {1003, Kind::Button, u"복사", 57, 113, 32, 14},
    {1004, Kind::Button, u"클릭", 96, 134, 32, 14},
    {1005, Kind::Button, u"캡쳐", 96, 113, 32, 14},
    {-1, Kind::Label, u"실행 중인 앱플레이어", 7, 22, 67, 8},
    {1006, Kind::Edit, u"", 18, 134, 26, 14},
    {1008, Kind::Edit, u"", 60, 134, 26, 14},
    {-1, Kind::Label, u"X", 9, 137, 8, 8},
    {-1, Kind::Label, u"Y", 50, 137, 8, 8},
    {1007, Kind::Pane, u"", 141, 32, 151, 56},
    {1009, Kind::Pane, u"", 141, 92, 151, 56},
    {-1, Kind::Label, u"버전 : ", 180, 7, 22, 8},
    {1010, Kind::Label, u"1.0.0", 208, 7, 44, 8},
};

// Buttons are tested first so that a default button can be told from a plain one; any widget that
// is not a button, label, list or line edit is counted as Pane.
Kind kindOf(QWidget* w) {
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->isDefault() ? Kind::DefaultButton : Kind::Button;
    if (qobject_cast<QLabel*>(w))
        return Kind::Label;
    if (qobject_cast<QListWidget*>(w))
        return Kind::List;
    if (qobject_cast<QLineEdit*>(w))
        return Kind::Edit;
    return Kind::Pane;
}

// Lists and panes give empty text, which matches the u"" entries in kMainLayout.
QString textOf(QWidget* w) {
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    return {};
}

TEST_F(MainDialogTest, ControlsFollowTheLayoutInKindTextIdAndPlace) {
    CTapdeckDlg dlg(nullptr, offlineOptions());
    ASSERT_TRUE(dlg.Create());
    const auto& controls = dlg.controls();
    ASSERT_EQ(controls.size(), std::size(kMainLayout));

    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Tapdeck"));
    // A window whose minimum and maximum sizes are equal cannot be resized.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "the window must not be resizable";
    // One dialog unit in pixels, taken from the window's own size.
    const double sx = dlg.width() / 299.0;
    // The window is taken as 299 by 155 dialog units; for a window 598 pixels wide, sx is 2, so
    // the refresh button must sit at x 14 and be 84 wide, each within 1.5 pixels.
    const double sy = dlg.height() / 155.0;
    for (size_t i = 0; i < controls.size(); ++i) {
        const ExpectedControl& want = kMainLayout[i];
        QWidget* got = controls[i];
        SCOPED_TRACE(QString::fromUtf16(want.text).toStdString() + " #" + std::to_string(i));
        EXPECT_EQ(kindOf(got), want.kind);
        EXPECT_EQ(textOf(got), QString::fromUtf16(want.text));
        // Controls with an id must be the very widget that GetDlgItem returns for that id.
        if (want.id != -1) {
            EXPECT_EQ(dlg.GetDlgItem(want.id), got);
        }
        const QRect g = got->geometry();
        EXPECT_NEAR(g.x(), want.x * sx, 1.5);
        EXPECT_NEAR(g.y(), want.y * sy, 1.5);
        EXPECT_NEAR(g.width(), want.cx * sx, 1.5);
        EXPECT_NEAR(g.height(), want.cy * sy, 1.5);
        EXPECT_TRUE(dlg.rect().contains(g)) << "control outside the window";
    }
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(MainDialogTest, TabOrderIsLayoutOrderAndFocusStartsOnRefresh) {
    CTapdeckDlg dlg(nullptr, offlineOptions());
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.focusWidget(), dlg.GetDlgItem(platform::IDOK));

    // Labels are missing from this list and are never recorded, so only the order of the focusable
    // controls is checked.
    const std::vector<int> expected = {1, 2, 1001, 1003, 1004, 1005, 1006, 1008, 1007, 1009};
    std::vector<int> seen;
    QWidget* w = dlg.GetDlgItem(platform::IDOK);
    // Walks the focus chain from the refresh button and records each listed id it meets; the walk
    // ends back at the start, or after 20 matches so that a looping chain still ends.
    do {
        for (const int id : expected)
            if (dlg.GetDlgItem(id) == w)
                seen.push_back(id);
        w = w->nextInFocusChain();
    } while (w != dlg.GetDlgItem(platform::IDOK) && seen.size() < 2 * expected.size());
    EXPECT_EQ(seen, expected);
}

TEST_F(MainDialogTest, EnterInListOrFieldsRefreshesAndKeepsTheWindowOpen) {
    CTapdeckDlg dlg(nullptr, offlineOptions());
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (const int id : {IDC_DEVICE_LIST, IDC_TAP_X, IDC_TAP_Y}) {
        SCOPED_TRACE(id);
        // result.txt is removed before each press, so its existence afterwards proves that this
        // press ran the listing.
        QFile::remove(QStringLiteral("result.txt"));
        QWidget* target = dlg.GetDlgItem(id);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(dlg.command(), QStringLiteral("adb.exe devices > result.txt"));
        EXPECT_TRUE(QFile::exists(QStringLiteral("result.txt"))) << "the listing did not run";
        // Enter triggers the default refresh button, but the dialog must not treat it as accepting
        // and close.
        EXPECT_TRUE(dlg.isVisible());
    }
}

// Each way of closing ends the modal run with the Cancel result.
TEST_F(MainDialogTest, EscCloseBoxExitButtonAndWindowMenuCloseEndTheRun) {
    // Four ways to close the dialog; every one of them must end the modal run with IDCANCEL.
    const std::vector<std::pair<const char*, std::function<void(CTapdeckDlg&)>>> ways = {
        {"Esc", [](CTapdeckDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](CTapdeckDlg& d) { d.close(); }},
        {"종료",
         [](CTapdeckDlg& d) {
             qobject_cast<QPushButton*>(d.GetDlgItem(platform::IDCANCEL))->click();
         }},
        {"window menu Close", [](CTapdeckDlg& d) { d.OnSysCommand(platform::SC_CLOSE, 0); }},
    };
    for (const auto& [name, closeIt] : ways) {
        SCOPED_TRACE(name);
        CTapdeckDlg dlg(nullptr, offlineOptions());
        // A zero-delay timer fires only once DoModal's loop is running, so the close acts on a
        // dialog that is already modal.
        QTimer::singleShot(0, &dlg, [&dlg, &closeIt] { closeIt(dlg); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If a way fails to close the dialog, the watchdog ends the run with -2 after 10 seconds;
        // the test then fails on the result instead of hanging.
        QObject::connect(&watchdog, &QTimer::timeout, &dlg, [&dlg] { dlg.done(-2); });
        watchdog.start(10'000);
        EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    }
}

TEST_F(MainDialogTest, CoordinateFieldsTakeOnlyTypedDigitsButPasteGoesThrough) {
    CTapdeckDlg dlg(nullptr, offlineOptions());
    ASSERT_TRUE(dlg.Create());
    auto* x = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_TAP_X));
    ASSERT_NE(x, nullptr);
    // Only the digits of "1a-2 +3" are kept from typing, giving "123".
    QTest::keyClicks(x, QStringLiteral("1a-2 +3"));
    EXPECT_EQ(x->text(), QStringLiteral("123"));
    QGuiApplication::clipboard()->setText(QStringLiteral("-5x"));
    x->clear();
    // Pasted text skips the digit filter, so "-5x" goes in unchanged.
    x->paste();
    EXPECT_EQ(x->text(), QStringLiteral("-5x"));
}

TEST_F(MainDialogTest, WindowMenuEndsWithTheAboutItem) {
    CTapdeckDlg dlg(nullptr, offlineOptions());
    ASSERT_TRUE(dlg.Create());
    // The expectations require Close first, a separator second to last and the About item last.
    const auto& items = dlg.GetSystemMenu(false)->items();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items.front().command, platform::SC_CLOSE);
    EXPECT_TRUE(items[items.size() - 2].separator);
    EXPECT_EQ(items.back().command, IDM_ABOUTBOX);
    EXPECT_EQ(items.back().text, QStringLiteral("Tapdeck 정보(&A)..."));
    // Neither the minimise nor the maximise button may appear.
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// Only the upper twelve bits of a system command pick the About box.
TEST_F(MainDialogTest, SystemCommandsOpenAboutOnlyForItsCommandRange) {
    // 0x0010 through 0x001F share their upper twelve bits and open About; 0x0000, 0x0020 and
    // 0xF010 differ in those bits and must not.
    const std::vector<std::pair<unsigned, bool>> cases = {
        {0x0010, true},  {0x0011, true},  {0x001F, true},
        {0x0000, false}, {0x0020, false}, {0xF010, false},
    };
    CTapdeckDlg dlg(nullptr, offlineOptions());
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    for (const auto& [command, opensAbout] : cases) {
        SCOPED_TRACE(command);
        QString aboutCaption;
        QStringList aboutTexts;
        bool mainBlockedWhileOpen = false;
        QTimer poll;
        // An About box runs its own modal loop inside OnSysCommand; this timer keeps firing in
        // that loop, records the box and closes it with Esc.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
                aboutCaption = about->windowTitle();
                for (auto* label : about->findChildren<QLabel*>())
                    aboutTexts << label->text();
                mainBlockedWhileOpen = about->isModal() && about->parentWidget() == &dlg;
                QTest::keyClick(about, Qt::Key_Escape);
            }
        });
        poll.start(20);
        // The stop is tied to poll, so it has no effect once poll is destroyed at the end of the
        // case.
        QTimer::singleShot(2000, &poll, &QTimer::stop);
        // OnSysCommand returns only after any About box has closed, so the values captured by the
        // poll are complete here.
        dlg.OnSysCommand(command, 0);
        if (opensAbout) {
            EXPECT_EQ(aboutCaption, QStringLiteral("Tapdeck 정보"));
            EXPECT_TRUE(aboutTexts.contains(QStringLiteral("Tapdeck, 버전 1.0")));
            EXPECT_TRUE(mainBlockedWhileOpen) << "the About box must be modal over the main window";
        } else {
            EXPECT_TRUE(aboutCaption.isEmpty()) << "About box opened";
        }
        // None of these commands may close or hide the main window.
        EXPECT_TRUE(dlg.isVisible());
    }
}

TEST(AboutBox, EnterEscAndOkEachCloseIt) {
    const std::vector<std::pair<const char*, std::function<void(CAboutDlg&)>>> ways = {
        {"확인",
         [](CAboutDlg& d) {
             for (auto* b : d.findChildren<QPushButton*>())
                 if (b->text() == QStringLiteral("확인"))
                     b->click();
         }},
        {"Enter", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"Esc", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](CAboutDlg& d) { d.close(); }},
    };
    for (const auto& [name, closeIt] : ways) {
        SCOPED_TRACE(name);
        // Each way gets a fresh About box; the -2 watchdog makes a way that fails to close show up
        // in the result instead of hanging.
        CAboutDlg about;
        QTimer::singleShot(0, &about, [&about, &closeIt] { closeIt(about); });
        QTimer::singleShot(10'000, &about, [&about] { about.done(-2); });
        const int result = about.DoModal();
        // Either result counts, because an About box may end with OK or Cancel.
        EXPECT_TRUE(result == platform::IDOK || result == platform::IDCANCEL) << result;
    }
}

// Every case fits (client − icon + 1) / 2 truncated toward zero: (100 − 32 + 1) / 2 = 34, (0 − 32
// + 1) / 2 = −15, and (2 − 32 + 1) / 2 = −14.
TEST(IconPosition, CentresWithTruncationTowardZero) {
    struct Case {
        QSize client, icon;
        QPoint expected;
    };
    const Case cases[] = {
        {{0, 0}, {32, 32}, {-15, -15}},
        {{100, 50}, {32, 32}, {34, 9}},
        {{33, 32}, {32, 32}, {1, 0}},
        {{1, 2}, {32, 32}, {-15, -14}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iconPosition(c.client, c.icon), c.expected) << c.client.width();
}

} // namespace
