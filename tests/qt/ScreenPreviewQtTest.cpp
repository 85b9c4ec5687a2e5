// The screen preview on Linux: what it makes of the files it is given, and
// how a point of it reaches the main window's fields and the tap.

#include "platform/qt/ScreenPreviewQt.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/Strings.h"
#include "fixtures/TestFolder.h"
#include "platform/qt/ScreenImageView.h"
#include "platform/qt/WaitKeepingWindow.h"
#include "support/WhenShown.h"
#include "support/WiredWindow.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using tapdeck::fakes::adbLikeRunner;
using tapdeck::fakes::FakeToolRunner;
using tapdeck::qt::decodeScreenImage;
using tapdeck::qt::ScreenImageView;
using tapdeck::qt::ScreenPreviewQt;
using testsupport::WiredWindow;
using namespace std::chrono_literals;

const QString kUnreadable =
    QStringLiteral("screen.bmp 파일을 그림으로 읽을 수 없습니다. 캡쳐를 다시 해 보세요.");
const QString kNothingCaptured =
    QStringLiteral("아직 캡쳐한 화면이 없습니다. 캡쳐를 누르면 여기에 보입니다.");

// The line under the image, as the user sees it.
QLabel& statusLine(const ScreenPreviewQt& preview) {
    auto* const line = preview.findChild<QLabel*>();
    if (!line)
        throw std::runtime_error("the preview has no status line");
    return *line;
}

// The image's view inside the preview.
ScreenImageView& imageView(const ScreenPreviewQt& preview) {
    auto* const view = preview.findChild<ScreenImageView*>();
    if (!view)
        throw std::runtime_error("the preview has no image view");
    return *view;
}

void movePointer(ScreenImageView& view, QPointF to) {
    QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
}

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("screen.bmp", c.bytes);

        const tapdeck::qt::DecodedImage decoded = decodeScreenImage(u"screen.bmp");

        EXPECT_EQ(decoded.image.isNull() ? QSize() : decoded.image.size(), c.size);
        EXPECT_EQ(decoded.note, c.size.isValid() ? QString() : kUnreadable);
    }
}

// Only a regular file is read: nothing there says that no capture was made
// yet; a folder, or a link even to a good image, is no capture's file.
TEST(ScreenPreviewDecode, ReadsOnlyARegularFileAndSaysWhenThereIsNone) {
    const tapdeck::fixtures::TestFolder folder;
    folder.write("good.png", pngOfSize(4, 6));
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"no file", [] {}},
        {"a folder", [&] { std::filesystem::create_directory(folder.file("screen.bmp")); }},
        {"a link to a PNG",
         [&] {
             std::filesystem::create_symlink(folder.file("good.png"), folder.file("screen.bmp"));
         }},
    };
    const QString notes[] = {kNothingCaptured, kUnreadable, kUnreadable};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        std::filesystem::remove_all(folder.file("screen.bmp"));
        cases[i].second();

        const tapdeck::qt::DecodedImage decoded = decodeScreenImage(u"screen.bmp");

        EXPECT_TRUE(decoded.image.isNull());
        EXPECT_EQ(decoded.note, notes[i]);
    }
}

// The largest screens the core takes decode, past the reader's own default
// limit (256 MB of pixels here), and the reader's limit is as it was after.
TEST(ScreenPreviewDecode, DecodesAnImageAsLargeAsTheCoreAllows) {
    const tapdeck::fixtures::TestFolder folder;
    {
        // One colour: the file stays small.
        QImage large(8000, 8000, QImage::Format_RGB32);
        large.fill(qRgb(30, 60, 90));
        ASSERT_TRUE(large.save(QString::fromStdString(folder.file("screen.bmp").string()), "PNG"));
    }
    const int limitBefore = QImageReader::allocationLimit();

    const tapdeck::qt::DecodedImage decoded = decodeScreenImage(u"screen.bmp");

    EXPECT_EQ(decoded.image.size(), QSize(8000, 8000));
    EXPECT_TRUE(decoded.note.isEmpty());
    if (!decoded.image.isNull()) {
        EXPECT_EQ(decoded.image.pixel(7999, 7999), qRgb(30, 60, 90));
    }
    EXPECT_EQ(QImageReader::allocationLimit(), limitBefore);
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
    ScreenImageView& view = imageView(preview);
    ASSERT_EQ(view.size(), QSize(200, 400));

    movePointer(view, QPointF(37.5, 121.5));
    EXPECT_EQ(statusLine(preview).text(), QStringLiteral("X 37, Y 121  (200 × 400)"));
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
    EXPECT_FALSE(preview.isOpen());
}

// Resized, the image keeps its aspect between bars; the view's edges give
// the image's first and last pixels and the bars give nothing.
TEST_F(ScreenPreviewTest, ScaledImageMapsItsEdgesAndIgnoresTheBars) {
    m_folder.write("screen.bmp", pngOfSize(1080, 2400));
    WiredWindow wired(m_runner);
    wired.preview.show(u"screen.bmp", u"화면");
    ScreenImageView& view = imageView(wired.preview);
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

    ScreenImageView& view = imageView(wired.preview);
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

// A FIFO under the screen file's name must not hold the window thread up
// until some writer comes: it is no image, and is said so at once. Should
// the preview wait in it after all, a writer comes after a while to end the
// wait, and the test fails.
TEST_F(ScreenPreviewTest, FifoUnderTheNameIsRefusedWithoutWaitingForAWriter) {
    ASSERT_EQ(::mkfifo("screen.bmp", 0600), 0);
    WiredWindow wired(m_runner);
    std::atomic<bool> shown{false};
    std::atomic<bool> rescued{false};
    std::thread rescuer([&] {
        const auto giveUp = std::chrono::steady_clock::now() + 3s;
        while (!shown && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(10ms);
        // A reader waiting in open() lets a writer in; none waiting, none.
        while (!shown) {
            const int writer = ::open("screen.bmp", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                rescued = true;
                ::close(writer);
            }
            std::this_thread::sleep_for(50ms);
        }
    });

    wired.preview.show(u"screen.bmp", u"화면");
    shown = true;
    rescuer.join();

    EXPECT_FALSE(rescued) << "the preview waited for a writer";
    EXPECT_TRUE(imageView(wired.preview).image().isNull());
    EXPECT_EQ(imageView(wired.preview).note(), kUnreadable);
}

// Each show fits the window again to the image it shows, beside the main
// window and never over it: a later capture of another aspect is not
// letterboxed in the earlier window, nor kept at a size the user dragged.
TEST_F(ScreenPreviewTest, EachShowFitsTheWindowToTheNewImageBesideTheMainWindow) {
    WiredWindow wired(m_runner);
    wired.window.move(0, 0);
    wired.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wired.window));
    ScreenPreviewQt& preview = wired.preview;
    const QSize sizes[] = {{200, 400}, {240, 120}, {150, 150}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::PrintToString(std::pair(size.width(), size.height())));
        m_folder.write("screen.bmp", pngOfSize(size.width(), size.height()));

        preview.show(u"screen.bmp", u"화면");
        QCoreApplication::processEvents();

        EXPECT_EQ(imageView(preview).size(), size);
        EXPECT_FALSE(preview.frameGeometry().intersects(wired.window.frameGeometry()));
        preview.resize(preview.width() + 37, preview.height() + 11);
    }
}

// The status line wraps inside the window, down to a window 200 pixels wide,
// and is tall enough for every text it takes at that width, so that no text
// is cut off and the image does not move as the text changes.
TEST_F(ScreenPreviewTest, StatusLineWrapsAndTheImageStaysPutAsItsTextChanges) {
    WiredWindow wired(m_runner);
    ScreenPreviewQt& preview = wired.preview;
    preview.setSelectedCount(3);
    const QSize images[] = {{200, 300}, {1080, 2400}, {2400, 1080}};
    for (const QSize& image : images) {
        SCOPED_TRACE(testing::PrintToString(std::pair(image.width(), image.height())));
        m_folder.write("screen.bmp", pngOfSize(image.width(), image.height()));
        preview.show(u"screen.bmp", u"화면");
        QCoreApplication::processEvents();
        if (image.width() == 200) {
            ASSERT_EQ(preview.width(), 200);
        }
        ScreenImageView& view = imageView(preview);
        QLabel& line = statusLine(preview);
        EXPECT_TRUE(line.wordWrap());
        const QRect imagePlace = view.geometry();

        const std::pair<const char*, std::function<void()>> changes[] = {
            {"the hint", [] {}},
            {"a pixel", [&] { movePointer(view, QPointF(view.width() - 1, view.height() - 1)); }},
            {"a notice", [&] { preview.tell(tapdeck::strings::kPreviewBusy); }},
            {"the pointer gone",
             [&] {
                 QEvent leave(QEvent::Leave);
                 QApplication::sendEvent(&view, &leave);
             }},
        };
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(name);
            change();
            QCoreApplication::processEvents();
            EXPECT_FALSE(line.text().isEmpty());
            EXPECT_LE(line.heightForWidth(line.width()), line.height()) << "cut off";
            EXPECT_EQ(line.width(), preview.width());
            EXPECT_EQ(line.geometry().bottom(), preview.height() - 1);
            EXPECT_EQ(view.geometry(), imagePlace) << "the image moved";
        }
    }
}

// What the dialog tells and how many instances it has selected show in the
// status line; the notice lasts until the pointer moves or the next show.
// Closed, the window is gone until the next show.
TEST_F(ScreenPreviewTest, NoticeAndCountShowUntilThePointerMovesOrTheNextShow) {
    m_folder.write("screen.bmp", pngOfSize(200, 400));
    WiredWindow wired(m_runner);
    ScreenPreviewQt& preview = wired.preview;
    EXPECT_FALSE(preview.isOpen());
    preview.show(u"screen.bmp", u"화면");
    EXPECT_TRUE(preview.isOpen());
    const QLabel& line = statusLine(preview);
    const QString hint = QStringLiteral("클릭: X, Y에 넣기 · 두 번 클릭: 그곳을 클릭");
    const QString busy = QStringLiteral("다른 작업 중이라 하지 않았습니다.");
    EXPECT_EQ(line.text(), hint);

    preview.setSelectedCount(3);
    EXPECT_EQ(line.text(), hint + QStringLiteral(" · 3대 선택"));
    preview.tell(tapdeck::strings::kPreviewBusy);
    EXPECT_EQ(line.text(), hint + QStringLiteral(" · 3대 선택 · ") + busy);
    movePointer(imageView(preview), QPointF(10.5, 20.5));
    EXPECT_EQ(line.text(), QStringLiteral("X 10, Y 20  (200 × 400) · 3대 선택"));
    preview.setSelectedCount(1);
    preview.tell(tapdeck::strings::kPreviewBusy);
    EXPECT_EQ(line.text(), QStringLiteral("X 10, Y 20  (200 × 400) · ") + busy);
    preview.show(u"screen.bmp", u"화면");
    EXPECT_EQ(line.text(), hint);

    preview.close();
    EXPECT_FALSE(preview.isOpen());
    EXPECT_FALSE(preview.isVisible());
    preview.show(u"screen.bmp", u"화면");
    EXPECT_TRUE(preview.isVisible());
}

// While 클릭 waits for adb, a double click on the preview reaches the dialog
// at once, which refuses it and says so: nothing is tapped after the run.
// Input for the main window meanwhile is still held until the run is over.
TEST_F(ScreenPreviewTest, DoubleClickDuringARunIsRefusedAtOnceNotTappedLater) {
    m_folder.write("screen.bmp", pngOfSize(200, 400));
    WiredWindow wired(m_runner);
    wired.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wired.window));
    wired.clickButton(tapdeck::kIdOk);
    wired.clickDevice(0);
    wired.preview.show(u"screen.bmp", u"화면");
    wired.window.setTapTexts(u"5", u"6");
    ScreenImageView& view = imageView(wired.preview);
    QString statusDuring;
    bool waited = false;
    // The tap's run, as long as a slow adb's, the window kept going.
    bool slow = true;
    m_runner.duringEach = [&] {
        if (!std::exchange(slow, false))
            return;
        QTimer::singleShot(50, [&] {
            QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(37, 121));
            statusDuring = statusLine(wired.preview).text();
            QTest::mouseClick(wired.control<QPushButton>(tapdeck::kCaptureId), Qt::LeftButton);
        });
        int never[2] = {-1, -1};
        ASSERT_EQ(::pipe(never), 0);
        waited = !tapdeck::qt::waitKeepingWindow(never[0], 400ms);
        ::close(never[0]);
        ::close(never[1]);
    };
    m_log.clear();

    wired.clickButton(tapdeck::kTapId);
    QTest::qWait(100);

    EXPECT_TRUE(waited);
    EXPECT_TRUE(statusDuring.endsWith(QStringLiteral("다른 작업 중이라 하지 않았습니다.")))
        << statusDuring.toStdString();
    std::vector<std::string> taps;
    std::copy_if(
        m_log.begin(), m_log.end(), std::back_inserter(taps),
        [](const std::string& entry) { return entry.find("input tap") != std::string::npos; });
    ASSERT_EQ(taps, std::vector<std::string>{"runner: -s emulator-5554 shell input tap 5 6"});
    EXPECT_EQ(fieldText(wired, tapdeck::kTapXId), QStringLiteral("5"));
    // The click on 캡쳐 came after the tap's run, not into it.
    const auto tap = std::find(m_log.begin(), m_log.end(), taps.front());
    EXPECT_TRUE(std::any_of(tap, m_log.end(), [](const std::string& entry) {
        return entry.find("screencap") != std::string::npos;
    })) << "the click on 캡쳐 was lost";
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
    EXPECT_EQ(imageView(wired.preview).image().size(), QSize(30, 20));
    EXPECT_EQ(wired.preview.windowTitle(), QStringLiteral("Tapdeck - 화면"));
}

} // namespace
