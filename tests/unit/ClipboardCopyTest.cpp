// "복사": the chosen serial onto the clipboard, and the two refusals.

#include "support/AdbTestFolder.h"
#include "support/FakeClipboard.h"
#include "support/ModalBoxWatcher.h"
#include "support/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

class ClipboardCopyTest : public ::testing::Test {
protected:
    std::unique_ptr<CTapdeckDlg> dialogWith(std::shared_ptr<platform::Clipboard> clipboard) {
        TapdeckDlgOptions options = offlineDialogOptions();
        options.clipboard = std::move(clipboard);
        return createDialog(std::move(options));
    }
};

// Pasting gives back exactly the serial, and nothing of what was there
// before survives, in any format.
TEST_F(ClipboardCopyTest, SystemClipboardHoldsExactlyTheSerial) {
    const QString serials[] = {QStringLiteral("emulator-5554"),
                               QStringLiteral("갤럭시탭에뮬레이터-5554")};
    const auto dlg = dialogWith(nullptr);
    const ModalBoxWatcher boxes;
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const QString& serial : serials) {
        SCOPED_TRACE(serial.toStdString());
        auto earlier = std::make_unique<QMimeData>();
        earlier->setText(QStringLiteral("earlier"));
        earlier->setHtml(QStringLiteral("<b>earlier</b>"));
        clipboard->setMimeData(earlier.release());
        addAndChoose(*dlg, serial);

        dlg->OnCopySerial();

        EXPECT_EQ(clipboard->text(), serial);
        EXPECT_FALSE(clipboard->mimeData()->hasHtml());
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// The block is the platform's 2 n + 2 bytes, or larger when the encoded text
// needs more room, so that it is never cut short.
TEST_F(ClipboardCopyTest, BlockHoldsTheEncodedSerialThenZeroBytes) {
    struct Case {
        QString serial;
        qsizetype blockSize;
    };
    const Case cases[] = {
        {QStringLiteral("R58M12ABCDEFGH"), 30}, // 14 text bytes and 16 zero bytes
        {QStringLiteral("갤럭시-A1"), 14},      // 12 text bytes fit in 2 n + 2
        {QStringLiteral("갤럭시"), 10},         // 9 text bytes would not fit in 8
    };
    const auto clipboard = std::make_shared<FakeClipboard>();
    const auto dlg = dialogWith(clipboard);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial.toStdString());
        addAndChoose(*dlg, c.serial);

        dlg->OnCopySerial();

        const QByteArray text = c.serial.toUtf8();
        ASSERT_EQ(clipboard->block.size(), c.blockSize);
        EXPECT_EQ(clipboard->block.left(text.size()), text);
        EXPECT_EQ(clipboard->block.mid(text.size()), QByteArray(c.blockSize - text.size(), '\0'));
    }
}

TEST_F(ClipboardCopyTest, ClipboardThatCannotBeOpenedIsLeftAsItWas) {
    const auto clipboard = std::make_shared<FakeClipboard>();
    clipboard->refuseOpen = true;
    const auto dlg = dialogWith(clipboard);
    addAndChoose(*dlg, QStringLiteral("emulator-5554"));
    const ModalBoxWatcher boxes;

    dlg->OnCopySerial();

    EXPECT_EQ(boxes.texts(), std::vector<QString>{QStringLiteral("클립보드를 열 수 없습니다.")});
    EXPECT_EQ(clipboard->calls, QStringList{QStringLiteral("Open")});
    EXPECT_EQ(clipboard->block, QByteArray("earlier content"));
}

// The refusal is shown while the clipboard is still open; it is closed after.
TEST_F(ClipboardCopyTest, RefusedDataIsReportedBeforeTheClipboardIsClosed) {
    const auto clipboard = std::make_shared<FakeClipboard>();
    clipboard->refuseData = true;
    const auto dlg = dialogWith(clipboard);
    addAndChoose(*dlg, QStringLiteral("emulator-5554"));
    QStringList callsWhileShown;
    const ModalBoxWatcher boxes([&](const SeenBox&) { callsWhileShown = clipboard->calls; });

    dlg->OnCopySerial();

    EXPECT_EQ(boxes.texts(),
              std::vector<QString>{QStringLiteral("클립보드 데이터를 설정할 수 없습니다.")});
    EXPECT_EQ(callsWhileShown, (QStringList{"Open", "Empty", "SetText"}));
    EXPECT_EQ(clipboard->calls, (QStringList{"Open", "Empty", "SetText", "Close"}));
}

} // namespace
