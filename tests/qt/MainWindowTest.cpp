// The main window built from the core's layout and wired to the core's
// dialog: what the user sees in it, its keys, its window menu, its device
// list and the About box.

#include "core/Version.h"
#include "core/adb/AdbCommand.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/DialogLayout.h"
#include "fixtures/TestFolder.h"
#include "platform/qt/AboutBoxQt.h"
#include "platform/qt/DeviceListView.h"
#include "support/QtPrinters.h"
#include "support/WhenShown.h"
#include "support/WiredWindow.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <tuple>

namespace {

using tapdeck::Text;
using tapdeck::fakes::adbLikeRunner;
using tapdeck::fakes::FakeToolRunner;
using tapdeck::qt::DialogWindow;
using tapdeck::qt::MainWindowQt;
using testsupport::WiredWindow;

using tapdeck::ControlKind;

ControlKind kindOf(const QWidget* control) {
    if (const auto* button = qobject_cast<const QPushButton*>(control))
        return button->isDefault() ? ControlKind::DefaultPushButton : ControlKind::PushButton;
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->pixmap().isNull() ? ControlKind::StaticText : ControlKind::Icon;
    if (qobject_cast<const tapdeck::qt::DeviceListView*>(control))
        return ControlKind::ListBox;
    if (qobject_cast<const QLineEdit*>(control))
        return ControlKind::Edit;
    return ControlKind::WebPane;
}

QString textOf(const QWidget* control) {
    if (const auto* button = qobject_cast<const QPushButton*>(control))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    return {};
}

// The text a control of the layout shows once the window has started: the
// version label is filled in with the program's version.
QString shownText(const tapdeck::ControlLayout& control) {
    if (control.id == tapdeck::kVersionId)
        return QString::fromUtf16(tapdeck::kVersionText);
    return QString::fromUtf16(control.text.data(), qsizetype(control.text.size()));
}

// Each control in layout order against the core's layout table. A dialog
// unit is a quarter of the dialog font's average character width and an
// eighth of its height; the window's size shows what the backend took it to
// be.
void expectControls(const DialogWindow& window, const tapdeck::DialogLayout& layout) {
    const double unitX = window.width() / double(layout.width);
    const double unitY = window.height() / double(layout.height);
    EXPECT_EQ(window.font().pointSize(), layout.pointSize);
    const QFontMetricsF metrics(window.font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_NEAR(unitX, metrics.horizontalAdvance(alphabet) / alphabet.size() / 4, 0.02);
    EXPECT_NEAR(unitY, metrics.height() / 8, 0.02);

    const auto& controls = window.controls();
    ASSERT_EQ(controls.size(), layout.controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const tapdeck::ControlLayout& want = layout.controls[i];
        const QWidget* got = controls[i];
        SCOPED_TRACE("#" + std::to_string(i) + " " + shownText(want).toStdString());
        EXPECT_EQ(kindOf(got), want.kind);
        // Lists, fields and panes start empty whatever the table names them.
        const bool showsText =
            want.kind != ControlKind::ListBox && want.kind != ControlKind::WebPane;
        EXPECT_EQ(textOf(got), showsText ? shownText(want) : QString());
        if (want.id != tapdeck::kNoControlId) {
            EXPECT_EQ(window.control(want.id), got);
        }
        const QRect place = got->geometry();
        EXPECT_NEAR(place.x(), want.x * unitX, 1.5);
        EXPECT_NEAR(place.y(), want.y * unitY, 1.5);
        // The icon keeps its image's size.
        if (want.kind != ControlKind::Icon) {
            EXPECT_NEAR(place.width(), want.width * unitX, 1.5);
            EXPECT_NEAR(place.height(), want.height * unitY, 1.5);
        }
        EXPECT_TRUE(window.rect().contains(place)) << "outside the window";
    }
}

// A banner pane that notes the pages it is told; focusable like the real one.
class RecordingPane final : public QWidget, public tapdeck::BannerPane {
public:
    explicit RecordingPane(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    void navigate(tapdeck::TextView url) override { urls.emplace_back(url); }
    std::vector<Text> urls;
};

// Runs each test in a folder of its own, where the listing's file lands.
class MainWindowTest : public ::testing::Test {
protected:
    static void showAndActivate(QWidget& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    const tapdeck::fixtures::TestFolder m_folder;
    tapdeck::fakes::EventLog m_log;
    FakeToolRunner m_runner = adbLikeRunner(m_log);
};

TEST_F(MainWindowTest, ControlsStandAtTheirPlacesWithTheirKindAndText) {
    WiredWindow wired(m_runner);
    const MainWindowQt& window = wired.window;

    expectControls(window, tapdeck::mainDialogLayout());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tapdeck"));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the window must not be resizable";
    EXPECT_EQ(window.windowType(), Qt::Window) << "a window of its own on the taskbar";
    EXPECT_FALSE(window.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(MainWindowTest, FocusStartsOnRefreshAndTabFollowsTheLayout) {
    WiredWindow wired(m_runner, [](QWidget* parent) { return new RecordingPane(parent); });
    MainWindowQt& window = wired.window;
    showAndActivate(window);
    ASSERT_EQ(window.focusWidget(), window.control(tapdeck::kIdOk));

    const std::vector<int> expected = {
        tapdeck::kIdCancel,      tapdeck::kDeviceListId, tapdeck::kCopyId, tapdeck::kTapId,
        tapdeck::kCaptureId,     tapdeck::kTapXId,       tapdeck::kTapYId, tapdeck::kUpperBannerId,
        tapdeck::kLowerBannerId, tapdeck::kIdOk,
    };
    std::vector<int> seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        int id = 0;
        for (const int candidate : expected) {
            if (window.control(candidate) == window.focusWidget())
                id = candidate;
        }
        seen.push_back(id);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(MainWindowTest, EnterInTheListOrACoordinateFieldRefreshesAndKeepsTheWindowOpen) {
    WiredWindow wired(m_runner);
    MainWindowQt& window = wired.window;
    showAndActivate(window);
    QSignalSpy ended(&window, &QDialog::finished);

    for (const int id : {tapdeck::kDeviceListId, tapdeck::kTapXId, tapdeck::kTapYId}) {
        SCOPED_TRACE(id);
        m_runner.commands.clear();
        QWidget* target = window.control(id);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);

        EXPECT_EQ(m_runner.commands, std::vector{tapdeck::listingCommand()});
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(ended.count(), 0);
    }
}

// Every way of closing goes through the core's exit: asked for while a
// handler waits for adb, the close comes only once the handler is done.
TEST_F(MainWindowTest, EveryWayOfClosingEndsTheModalRunThroughTheCore) {
    using Close = std::function<void(MainWindowQt&)>;
    const std::pair<const char*, Close> ways[] = {
        {"Esc", [](MainWindowQt& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](MainWindowQt& w) { w.QWidget::close(); }},
        {"Alt+F4", [](MainWindowQt& w) { QTest::keyClick(&w, Qt::Key_F4, Qt::AltModifier); }},
        {"종료",
         [](MainWindowQt& w) {
             qobject_cast<QPushButton*>(w.control(tapdeck::kIdCancel))->click();
         }},
        {"window menu's 닫기",
         [](MainWindowQt& w) {
             const auto choose =
                 whenPopup<QMenu>([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_C); });
             w.showWindowMenu(w.mapToGlobal(QPoint(0, 0)));
         }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        tapdeck::fakes::EventLog log;
        FakeToolRunner runner = adbLikeRunner(log);
        WiredWindow wired(runner);
        MainWindowQt& window = wired.window;
        bool asked = false;
        bool endedWhileBusy = false;
        runner.duringEach = [&] {
            close(window);
            QCoreApplication::processEvents();
            asked = true;
            endedWhileBusy = !window.isVisible();
        };
        QTimer::singleShot(0, &window, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            wired.clickButton(tapdeck::kIdOk);
        });
        QTimer::singleShot(10'000, &window, [&] { window.done(-2); });

        EXPECT_EQ(window.runModal(), tapdeck::kIdCancel);
        EXPECT_TRUE(asked);
        EXPECT_FALSE(endedWhileBusy);
    }
}

// Esc is the key's own handler: with the screen preview open it closes the
// preview and the window stays; the next Esc ends the run. 종료 and the close
// box end it at once, the preview open or not.
TEST_F(MainWindowTest, EscClosesThePreviewFirstWhereTheOtherWaysEndTheRunAtOnce) {
    {
        QImage screen(20, 30, QImage::Format_RGB32);
        screen.fill(Qt::gray);
        ASSERT_TRUE(screen.save(QStringLiteral("screen.bmp"), "PNG"));
    }
    using Close = std::function<void(MainWindowQt&)>;
    const std::tuple<const char*, Close, bool> ways[] = {
        {"Esc", [](MainWindowQt& w) { QTest::keyClick(&w, Qt::Key_Escape); }, false},
        {"종료",
         [](MainWindowQt& w) {
             qobject_cast<QPushButton*>(w.control(tapdeck::kIdCancel))->click();
         },
         true},
        {"close box", [](MainWindowQt& w) { w.QWidget::close(); }, true},
    };
    for (const auto& [name, close, endsAtOnce] : ways) {
        SCOPED_TRACE(name);
        WiredWindow wired(m_runner);
        MainWindowQt& window = wired.window;
        showAndActivate(window);
        QSignalSpy ended(&window, &QDialog::finished);
        wired.preview.show(u"screen.bmp", u"화면");
        ASSERT_TRUE(wired.preview.isVisible());

        close(window);

        EXPECT_EQ(ended.count(), endsAtOnce ? 1 : 0);
        if (!endsAtOnce) {
            EXPECT_FALSE(wired.preview.isVisible());
            EXPECT_TRUE(window.isVisible());
            close(window);
            EXPECT_EQ(ended.count(), 1);
        }
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(MainWindowTest, CoordinateFieldsRefuseTypedLettersButTakeDigitsEditingAndPaste) {
    WiredWindow wired(m_runner);
    for (const int id : {tapdeck::kTapXId, tapdeck::kTapYId}) {
        SCOPED_TRACE(id);
        auto* field = wired.control<QLineEdit>(id);
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("1a-2 +"));
        // Hangul, as a keyboard layout delivers it, and as an input method
        // commits it.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("가"),
                            Qt::NoModifier);
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("한"));
        QCoreApplication::sendEvent(field, &composed);
        QTest::keyClicks(field, QStringLiteral("3"));
        EXPECT_EQ(field->text(), QStringLiteral("123"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClicks(field, QStringLiteral("9"));
        EXPECT_EQ(field->text(), QStringLiteral("192"));

        QGuiApplication::clipboard()->setText(QStringLiteral("-5x"));
        field->clear();
        field->paste();
        EXPECT_EQ(field->text(), QStringLiteral("-5x")) << "pasted text is not filtered";
    }
}

// 클릭 with a field left empty: the core asks for it and the field gets the
// focus, the window's own way.
TEST_F(MainWindowTest, EmptyTapFieldGetsTheFocusAfterTheQuestion) {
    WiredWindow wired(m_runner);
    showAndActivate(wired.window);
    m_runner.answersLikeAdb->listing = "List of devices attached\nemulator-5554\tdevice\n";
    wired.clickButton(tapdeck::kIdOk);
    wired.clickDevice(0);
    wired.control<QLineEdit>(tapdeck::kTapXId)->setText(QStringLiteral("7"));
    const auto commandsBefore = m_runner.commands.size();

    wired.clickButton(tapdeck::kTapId);

    ASSERT_FALSE(wired.messages.shown.empty());
    EXPECT_EQ(wired.messages.shown.back().text, tapdeck::Text(u"Y 좌표를 입력하세요."));
    EXPECT_EQ(wired.window.focusWidget(), wired.window.control(tapdeck::kTapYId));
    EXPECT_EQ(m_runner.commands.size(), commandsBefore);
}

// Right-click on the face or Alt+Space opens the window menu; its About item
// opens the About box modally over the window.
TEST_F(MainWindowTest, WindowMenuHoldsTheAboutItemThatOpensTheAboutBox) {
    using Open = std::function<void(MainWindowQt&)>;
    const std::pair<const char*, Open> ways[] = {
        {"right-click",
         [](MainWindowQt& w) {
             // A spot of the face between the list and the panes.
             const QPoint face(w.width() * 134 / tapdeck::mainDialogLayout().width,
                               w.height() * 60 / tapdeck::mainDialogLayout().height);
             ASSERT_EQ(w.childAt(face), nullptr);
             // Through the window, where the toolkit makes the click a
             // context-menu request.
             QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, face);
         }},
        {"Alt+Space", [](MainWindowQt& w) { QTest::keyClick(&w, Qt::Key_Space, Qt::AltModifier); }},
    };
    for (const auto& [name, open] : ways) {
        SCOPED_TRACE(name);
        WiredWindow wired(m_runner);
        MainWindowQt& window = wired.window;
        showAndActivate(window);

        QStringList items;
        const auto chooseAbout = whenPopup<QMenu>([&](QMenu* menu) {
            for (const QAction* action : menu->actions()) {
                const QString shortcut = action->shortcut().toString();
                items << (action->isSeparator()
                              ? QStringLiteral("-")
                              : action->text() + (shortcut.isEmpty() ? "" : "\t" + shortcut));
            }
            QTest::keyClick(menu, Qt::Key_A);
        });
        QString aboutTitle;
        QString aboutTool;
        QWidget* aboutOwner = nullptr;
        bool aboutModal = false;
        const auto closeAbout =
            whenModal<tapdeck::qt::AboutBoxQt>([&](tapdeck::qt::AboutBoxQt* about) {
                aboutTitle = about->windowTitle();
                aboutTool = qobject_cast<QLabel*>(about->control(tapdeck::kAboutToolId))->text();
                aboutOwner = about->parentWidget();
                aboutModal = about->isModal();
                QTest::keyClick(about, Qt::Key_Escape);
            });
        QTimer::singleShot(10'000, [] {
            if (QWidget* stuck = QApplication::activePopupWidget())
                stuck->close();
        });

        open(window);

        EXPECT_EQ(items, (QStringList{QStringLiteral("닫기(&C)\tAlt+F4"), QStringLiteral("-"),
                                      QStringLiteral("Tapdeck 정보(&A)..."),
                                      QStringLiteral("화면 보기")}));
        EXPECT_TRUE(closeAbout.happened()) << "no About box";
        EXPECT_EQ(aboutTitle, QStringLiteral("Tapdeck 정보"));
        EXPECT_EQ(aboutTool, QStringLiteral("adb: /opt/sdk/platform-tools/adb\n"
                                            "Android Debug Bridge version 1.0.41"));
        EXPECT_EQ(aboutOwner, &window);
        EXPECT_TRUE(aboutModal);
        EXPECT_TRUE(window.isVisible());
    }
}

// The program's changes replace the entries, leave nothing selected and send
// no notice; the user's picks reach the core.
TEST_F(MainWindowTest, DeviceListShowsTheProgramsEntriesAndReportsOnlyTheUsersPicks) {
    WiredWindow wired(m_runner);
    MainWindowQt& window = wired.window;
    showAndActivate(window);
    QSignalSpy notices(&window, &DialogWindow::selectionChanged);

    // A serial may begin with what looks like a byte-order mark: it is text
    // like any other, shown as it is.
    const std::vector<Text> entries = {u"emulator-5554", u"갤럭시 탭", u"", u"\uFEFFbom-5554",
                                       u"\uFFFEmob-5556"};
    window.setDevices(entries);
    EXPECT_EQ(wired.shownDevices(), (QStringList{"emulator-5554", "갤럭시 탭", "",
                                                 QChar(0xFEFF) + QStringLiteral("bom-5554"),
                                                 QChar(0xFFFE) + QStringLiteral("mob-5556")}));
    EXPECT_TRUE(window.selectedRows().empty());

    int expectedNotices = 0;
    for (const int row : {1, 2, 0}) {
        SCOPED_TRACE(row);
        wired.clickDevice(row);
        EXPECT_EQ(notices.count(), ++expectedNotices);
        // An empty entry is an entry all the same.
        EXPECT_EQ(window.selectedRows(), std::vector{std::size_t(row)});
    }

    window.setDevices({u"other"});
    EXPECT_EQ(wired.shownDevices(), QStringList{"other"});
    EXPECT_TRUE(window.selectedRows().empty());
    EXPECT_EQ(notices.count(), expectedNotices) << "a notice for the program's own change";
    window.setDevices({});
    EXPECT_TRUE(wired.shownDevices().isEmpty());
    EXPECT_EQ(notices.count(), expectedNotices);
}

// Several entries: Ctrl+A selects all, Ctrl+click takes one out, Shift+Down
// extends, a plain click selects one alone; the dialog follows each, in list
// order.
TEST_F(MainWindowTest, DeviceListTakesSeveralEntriesByCtrlShiftAndClicks) {
    WiredWindow wired(m_runner);
    MainWindowQt& window = wired.window;
    showAndActivate(window);
    const std::vector<Text> serials{u"a:1", u"기기-2", u"c 3"};
    m_runner.answersLikeAdb->listing = "List of devices attached\na:1\tdevice\n기기-2\tdevice\n"
                                       "c 3\tdevice\n";
    wired.clickButton(tapdeck::kIdOk);
    ASSERT_EQ(wired.shownDevices(), (QStringList{"a:1", "기기-2", "c 3"}));
    window.deviceList().setFocus();

    QTest::keyClick(&window.deviceList(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window.selectedRows(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(wired.dialog.selection(), serials);
    wired.clickDevice(1, Qt::ControlModifier);
    EXPECT_EQ(window.selectedRows(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(wired.dialog.selection(), (std::vector<Text>{u"a:1", u"c 3"}));
    wired.clickDevice(0);
    EXPECT_EQ(wired.dialog.selection(), std::vector<Text>{u"a:1"});
    QTest::keyClick(&window.deviceList(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(window.selectedRows(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(wired.dialog.selection(), (std::vector<Text>{u"a:1", u"기기-2"}));
}

// The program's own selection: exactly the rows it names, with no notice,
// and the arrow keys go on from the first of them.
TEST_F(MainWindowTest, DeviceListSelectsTheRowsTheProgramNamesWithoutANotice) {
    WiredWindow wired(m_runner);
    MainWindowQt& window = wired.window;
    showAndActivate(window);
    window.setDevices({u"a", u"b", u"c", u"d", u"e"});
    QSignalSpy notices(&window, &DialogWindow::selectionChanged);

    for (const std::vector<std::size_t>& rows :
         {std::vector<std::size_t>{0, 2, 3}, std::vector<std::size_t>{4},
          std::vector<std::size_t>{}, std::vector<std::size_t>{1}}) {
        window.selectRows(rows);
        EXPECT_EQ(window.selectedRows(), rows);
    }
    EXPECT_EQ(notices.count(), 0);

    window.deviceList().setFocus();
    QTest::keyClick(&window.deviceList(), Qt::Key_Down);
    EXPECT_EQ(window.selectedRows(), std::vector<std::size_t>{2});
    EXPECT_EQ(notices.count(), 1);
}

// Tabbing into the list picks nothing; the first arrow key picks the first
// entry, as the keyboard-only user expects.
TEST_F(MainWindowTest, TabbingIntoTheListPicksNothingAndDownPicksTheFirstEntry) {
    WiredWindow wired(m_runner);
    MainWindowQt& window = wired.window;
    showAndActivate(window);
    window.setDevices({u"first", u"second"});
    QSignalSpy notices(&window, &DialogWindow::selectionChanged);

    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(window.focusWidget(), &window.deviceList());
    EXPECT_TRUE(window.selectedRows().empty());
    EXPECT_EQ(notices.count(), 0);

    QTest::keyClick(&window.deviceList(), Qt::Key_Down);
    EXPECT_EQ(window.selectedRows(), std::vector<std::size_t>{0});
    EXPECT_EQ(notices.count(), 1);
}

TEST_F(MainWindowTest, EachBannerPaneIsMadeAtItsPlaceAndToldItsOwnPage) {
    std::vector<RecordingPane*> made;
    WiredWindow wired(m_runner, [&made](QWidget* parent) {
        made.push_back(new RecordingPane(parent));
        return made.back();
    });
    const MainWindowQt& window = wired.window;

    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(window.control(tapdeck::kUpperBannerId), made[0]);
    EXPECT_EQ(window.control(tapdeck::kLowerBannerId), made[1]);
    EXPECT_EQ(made[0]->parentWidget(), &window);
    EXPECT_EQ(&wired.window.upperBanner(), static_cast<tapdeck::BannerPane*>(made[0]));
    EXPECT_EQ(&wired.window.lowerBanner(), static_cast<tapdeck::BannerPane*>(made[1]));
    EXPECT_EQ(made[0]->urls, std::vector{wired.settings.webHost.upperBannerUrl});
    EXPECT_EQ(made[1]->urls, std::vector{wired.settings.webHost.lowerBannerUrl});
}

TEST(AboutBoxTest, ControlsStandAtTheirPlacesWithTheirKindAndText) {
    const tapdeck::qt::AboutBoxQt about(testsupport::programIcon(), nullptr);

    expectControls(about, tapdeck::aboutDialogLayout());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Tapdeck 정보"));
    EXPECT_EQ(about.windowType(), Qt::Dialog);
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
}

TEST(AboutBoxTest, OkEnterEscAndTheCloseBoxEachEndIt) {
    using Close = std::function<void(tapdeck::qt::AboutBoxQt&)>;
    const std::pair<const char*, Close> ways[] = {
        {"확인",
         [](tapdeck::qt::AboutBoxQt& d) {
             qobject_cast<QPushButton*>(d.control(tapdeck::kIdOk))->click();
         }},
        {"Enter", [](tapdeck::qt::AboutBoxQt& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"Esc", [](tapdeck::qt::AboutBoxQt& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](tapdeck::qt::AboutBoxQt& d) { d.close(); }},
    };
    constexpr int kStuck = -2;
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        tapdeck::qt::AboutBoxQt about(testsupport::programIcon(), nullptr);
        QTimer::singleShot(0, &about, [&about, &close] { close(about); });
        QTimer::singleShot(10'000, &about, [&about] { about.done(kStuck); });
        EXPECT_NE(about.runModal(), kStuck);
        EXPECT_FALSE(about.isVisible());
    }
}

} // namespace
