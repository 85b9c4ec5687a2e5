// Message boxes as the program shows them: captioned with the application
// title, a warning or stop icon, the text as it is, one "확인" button, and
// modal over the main window once that window is up.

#include "platform/qt/MessageBoxQt.h"
#include "support/ModalBoxWatcher.h"
#include "support/QtPrinters.h"
#include "support/WhenShown.h"

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using tapdeck::MessageIcon;

TEST(MessageBoxQtTest, ShowsTheTextUnderTheTitleWithItsIconAndOneOkButton) {
    const std::pair<MessageIcon, QMessageBox::Icon> icons[] = {
        {MessageIcon::Warning, QMessageBox::Warning},
        {MessageIcon::Stop, QMessageBox::Critical},
    };
    for (const auto& [icon, shown] : icons) {
        SCOPED_TRACE(static_cast<int>(icon));
        tapdeck::qt::MessageBoxQt messages(QStringLiteral("Other"));
        const ModalBoxWatcher watcher;

        // Markup-like text must show as written.
        messages.show(u"result.txt을(를) 찾을 수 없습니다.\n<b>&</b>", icon);

        ASSERT_EQ(watcher.boxes().size(), 1u);
        const SeenBox& box = watcher.boxes().front();
        EXPECT_EQ(box.title, QStringLiteral("Other"));
        EXPECT_EQ(box.text, QStringLiteral("result.txt을(를) 찾을 수 없습니다.\n<b>&</b>"));
        EXPECT_EQ(box.textFormat, Qt::PlainText);
        EXPECT_EQ(box.icon, shown);
        EXPECT_EQ(box.buttonTexts, QStringList{QStringLiteral("확인")});
    }
}

// Before the main window is shown a box stands alone (centred on the
// screen); after, it belongs to the window and blocks it.
TEST(MessageBoxQtTest, BoxBelongsToTheOwnerOnlyOnceTheOwnerIsShown) {
    QWidget owner;
    tapdeck::qt::MessageBoxQt messages(QStringLiteral("Tapdeck"));
    messages.setOwner(&owner);
    const ModalBoxWatcher watcher;

    messages.show(u"before", MessageIcon::Warning);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    messages.show(u"after", MessageIcon::Warning);

    ASSERT_EQ(watcher.boxes().size(), 2u);
    EXPECT_EQ(watcher.boxes()[0].owner, nullptr);
    EXPECT_EQ(watcher.boxes()[0].modality, Qt::ApplicationModal);
    EXPECT_EQ(watcher.boxes()[1].owner, &owner);
    EXPECT_EQ(watcher.boxes()[1].modality, Qt::WindowModal);
}

// A long run without a space, such as a serial of 300 characters, wraps
// inside the box: the box is never wider than the screen, and no character
// is lost on the way.
TEST(MessageBoxQtTest, LongRunWithoutSpacesWrapsWithinTheScreen) {
    QString serial;
    for (int i = 0; serial.size() < 300; ++i)
        serial += QStringLiteral("emulator-%1:").arg(5554 + 2 * i);
    serial.truncate(300);
    const QString text = QStringLiteral("다음 앱플레이어에서 실패했습니다:\n\n") + serial +
                         QStringLiteral(": 기기를 찾을 수 없습니다.");
    const std::u16string given = text.toStdU16String();
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    tapdeck::qt::MessageBoxQt messages(QStringLiteral("Tapdeck"));
    messages.setOwner(&owner);
    int boxWidth = 0;
    int screenWidth = 0;
    QString shownText;
    const auto look = whenModal<QMessageBox>([&](QMessageBox* box) {
        QCoreApplication::processEvents();
        boxWidth = box->frameGeometry().width();
        screenWidth = box->screen()->availableGeometry().width();
        shownText = box->text();
        box->accept();
    });

    messages.show(given, MessageIcon::Warning);

    ASSERT_TRUE(look.happened());
    EXPECT_GT(boxWidth, 0);
    EXPECT_LE(boxWidth, screenWidth);
    EXPECT_GT(shownText.count(u'\n'), text.count(u'\n')) << "the run was not broken";
    EXPECT_EQ(QString(shownText).remove(u'\n'), QString(text).remove(u'\n'));
}

} // namespace
