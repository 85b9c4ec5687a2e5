// Message boxes as the program shows them: captioned with the application
// title, a warning or stop icon, the text as it is, one "확인" button, and
// modal over the main window once that window is up.

#include "platform/qt/MessageBoxQt.h"
#include "support/ModalBoxWatcher.h"
#include "support/QtPrinters.h"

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

} // namespace
