// The screen preview on Linux: what it makes of the files it is given, and
// how a point of it reaches the main window's fields and the tap.

#include "platform/qt/ScreenPreviewQt.h"
#include "core/dialogs/ControlIds.h"
#include "fixtures/TestFolder.h"
#include "platform/qt/ScreenImageView.h"
#include "support/WhenShown.h"
#include "support/WiredWindow.h"

#include <QBuffer>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using tapdeck::fakes::adbLikeRunner;
using tapdeck::fakes::FakeToolRunner;
using tapdeck::qt::decodeScreenImage;
using tapdeck::qt::ScreenImageView;
using testsupport::WiredWindow;

// A PNG of that size whose every pixel differs from its neighbours, so that
// a file cut short loses real rows.
std::string pngOfSize(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 13) & 0xFF, (x ^ y) & 0xFF));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// png with the size its header declares replaced, the header's checksum
// made right again, so that only the size is out of the ordinary.
std::string withDeclaredSize(std::string png, std::uint32_t width, std::uint32_t height) {
    const auto putBigEndian = [&png](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    putBigEndian(16, width);
    putBigEndian(20, height);
    putBigEndian(29, crc32(std::string_view(png).substr(12, 17)));
    return png;
}

TEST(ScreenPreviewDecode, ReadsImagesByTheirBytesAndRefusesAnythingElse) {
    const tapdeck::fixtures::TestFolder folder;
    const std::string png = pngOfSize(200, 400);
    struct Case {
        const char* name;
        std::string bytes; // empty: no file at all
        QSize size;        // invalid: refused
    };
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QImage(3, 5, QImage::Format_RGB32).save(&buffer, "BMP");
    }
    const Case cases[] = {
        {"a PNG under the .bmp name", png, {200, 400}},
        {"a real bitmap", bmp.toStdString(), {3, 5}},
        {"a device's error text", "screencap: permission denied\n", {}},
        {"half a PNG", png.substr(0, png.size() / 2), {}},
        {"only the PNG's header", png.substr(0, 33), {}},
        {"a header declaring 100000 x 100000", withDeclaredSize(png, 100000, 100000), {}},
        {"a header declaring 20001 x 1", withDeclaredSize(png, 20001, 1), {}},
        {"no file", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder.file("screen.bmp"));
        if (!c.bytes.empty())
            folder.write("screen.bmp", c.bytes);

        const tapdeck::qt::DecodedImage decoded = decodeScreenImage(u"screen.bmp");

        EXPECT_EQ(decoded.image.isNull() ? QSize() : decoded.image.size(), c.size);
        EXPECT_EQ(decoded.note.isEmpty(), c.size.isValid());
        if (!c.size.isValid()) {
            EXPECT_EQ(decoded.note, QStringLiteral("screen.bmp 파일을 그림으로 읽을 수 없습니다. "
                                                   "캡쳐를 다시 해 보세요."));
        }
    }
}

class ScreenPreviewTest : public ::testing::Test {
protected:
    QString fieldText(WiredWindow& wired, int id) { return wired.control<QLineEdit>(id)->text(); }

    const tapdeck::fixtures::TestFolder m_folder;
    tapdeck::fakes::EventLog m_log;
    FakeToolRunner m_runner = adbLikeRunner(m_log);
};

// A capture opens the preview beside the main window without taking its
// keys; the image shows at its own size when it fits, so a point of the view
// is a pixel of the image, and the line under it names that pixel.
TEST_F(ScreenPreviewTest, CaptureOpensItBesideTheWindowAndAClickFillsTheFields) {
    m_runner.answersLikeAdb->streamedBytes = pngOfSize(200, 400);
    WiredWindow wired(m_runner);
    // With room on its right.
    wired.window.move(0, 0);
    wired.window.show();
    wired.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wired.window));
    wired.clickButton(tapdeck::kIdOk);
    wired.clickDevice(0);
    m_log.clear();

    wired.clickButton(tapdeck::kCaptureId);

    tapdeck::qt::ScreenPreviewQt& preview = wired.preview;
    ASSERT_TRUE(preview.isVisible());
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Tapdeck - 화면"));
    EXPECT_EQ(preview.parentWidget(), &wired.window);
    EXPECT_FALSE(preview.frameGeometry().intersects(wired.window.frameGeometry()));
    EXPECT_TRUE(wired.window.isActiveWindow());
    ScreenImageView& view = preview.imageView();
    ASSERT_EQ(view.size(), QSize(200, 400));

    QMouseEvent move(QEvent::MouseMove, QPointF(37.5, 121.5),
                     view.mapToGlobal(QPointF(37.5, 121.5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(preview.pointerText(), QStringLiteral("X 37, Y 121  (200 × 400)"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.size(), QSize(200, 400)) << "the line's new text moved the image";
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(199, 399));
    EXPECT_EQ(fieldText(wired, tapdeck::kTapXId), QStringLiteral("199"));
    EXPECT_EQ(fieldText(wired, tapdeck::kTapYId), QStringLiteral("399"));
    EXPECT_TRUE(m_log.empty() || m_log.back().find("input tap") == std::string::npos);

    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(37, 121));
    EXPECT_EQ(m_log.back(), "runner: -s emulator-5554 shell input tap 37 121");

    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_FALSE(preview.isVisible());
}

// Resized, the image keeps its aspect between bars; the view's edges give
// the image's first and last pixels and the bars give nothing.
TEST_F(ScreenPreviewTest, ScaledImageMapsItsEdgesAndIgnoresTheBars) {
    m_folder.write("screen.bmp", pngOfSize(1080, 2400));
    WiredWindow wired(m_runner);
    wired.preview.show(u"screen.bmp", u"화면");
    ScreenImageView& view = wired.preview.imageView();
    view.resize(1000, 600); // the image is 270 wide in the middle
    wired.window.setTapTexts(u"5", u"6");

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_EQ(fieldText(wired, tapdeck::kTapXId), QStringLiteral("5")) << "a bar is no pixel";
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(365, 0));
    EXPECT_EQ(fieldText(wired, tapdeck::kTapXId), QStringLiteral("0"));
    EXPECT_EQ(fieldText(wired, tapdeck::kTapYId), QStringLiteral("0"));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(634, 599));
    EXPECT_EQ(fieldText(wired, tapdeck::kTapXId), QStringLiteral("1079"));
    EXPECT_EQ(fieldText(wired, tapdeck::kTapYId), QStringLiteral("2399"));
}

// A file that is no image shows the line instead, and a click there does
// nothing; the next good capture brings the image back.
TEST_F(ScreenPreviewTest, UnreadableFileShowsTheLineAndTakesNoClicks) {
    m_folder.write("screen.bmp", "not an image");
    WiredWindow wired(m_runner);
    wired.window.setTapTexts(u"5", u"6");

    wired.preview.show(u"screen.bmp", u"화면");

    ScreenImageView& view = wired.preview.imageView();
    EXPECT_TRUE(view.image().isNull());
    EXPECT_TRUE(view.note().startsWith(QStringLiteral("screen.bmp 파일을")));
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(fieldText(wired, tapdeck::kTapXId), QStringLiteral("5"));
    EXPECT_TRUE(m_log.empty() || m_log.back().find("input tap") == std::string::npos);

    m_folder.write("screen.bmp", pngOfSize(20, 30));
    wired.preview.show(u"screen.bmp", u"화면");
    EXPECT_EQ(view.image().size(), QSize(20, 30));
    EXPECT_TRUE(view.note().isEmpty());
}

// "화면 보기" in the window's menu opens the preview on screen.bmp as it is.
TEST_F(ScreenPreviewTest, WindowMenuItemOpensItOnScreenBmp) {
    m_folder.write("screen.bmp", pngOfSize(30, 20));
    WiredWindow wired(m_runner);
    wired.window.show();
    wired.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wired.window));
    const auto choose = whenPopup<QMenu>([](QMenu* menu) {
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("화면 보기"))
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });

    QTest::keyClick(&wired.window, Qt::Key_Space, Qt::AltModifier);

    EXPECT_TRUE(choose.happened());
    EXPECT_TRUE(wired.preview.isVisible());
    EXPECT_EQ(wired.preview.imageView().image().size(), QSize(30, 20));
    EXPECT_EQ(wired.preview.windowTitle(), QStringLiteral("Tapdeck - 화면"));
}

} // namespace
