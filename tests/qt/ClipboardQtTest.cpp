// The clipboard as the copy of a serial uses it: the block's UTF-8 text up to
// its first zero byte, and nothing of what was there before.

#include "platform/qt/ClipboardQt.h"
#include "support/QtPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(ClipboardQtTest, HoldsTheBlocksTextUpToTheFirstZeroByteAndNothingEarlier) {
    struct Case {
        const char* name;
        std::string block;
        QString text;
    };
    const Case cases[] = {
        {"zero bytes after", "emulator-5554" + std::string(16, '\0'), "emulator-5554"},
        {"Korean", "갤럭시 탭-5554" + std::string(4, '\0'), QStringLiteral("갤럭시 탭-5554")},
        {"no zero byte", "R58M12", "R58M12"},
        {"text after a zero byte", "abc\0def\0"s, "abc"},
        {"nothing before the zero", "\0\0"s, ""},
    };
    QClipboard* desktop = QGuiApplication::clipboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto earlier = std::make_unique<QMimeData>();
        earlier->setText(QStringLiteral("earlier"));
        earlier->setHtml(QStringLiteral("<b>earlier</b>"));
        desktop->setMimeData(earlier.release());

        tapdeck::qt::ClipboardQt clipboard;
        ASSERT_TRUE(clipboard.open());
        clipboard.empty();
        EXPECT_TRUE(clipboard.setText(c.block));
        clipboard.close();

        EXPECT_EQ(desktop->text(), c.text);
        EXPECT_FALSE(desktop->mimeData()->hasHtml()) << "earlier content survived";
    }
}

} // namespace
