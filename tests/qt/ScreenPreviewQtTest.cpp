// The screen window on Linux: what it makes of the files and frames it is
// given, and what the user's pointer, keys and controls there hand the core.

#include "platform/qt/ScreenPreviewQt.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/Strings.h"
#include "core/preview/PreviewGeometry.h"
#include "core/ui/ScreenEvents.h"
#include "fixtures/TestFolder.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ScreenImageView.h"
#include "platform/qt/WaitKeepingWindow.h"
#include "support/WhenShown.h"
#include "support/WiredWindow.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using tapdeck::DeviceKey;
using tapdeck::LiveFrame;
using tapdeck::PixelPoint;
using tapdeck::PixelSize;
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
    auto* const line = preview.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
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

// The control whose accessible name is name.
template <typename Control = QWidget>
Control& control(const ScreenPreviewQt& preview, const QString& name) {
    for (auto* const found : preview.findChildren<Control*>())
        if (found->accessibleName() == name)
            return *found;
    throw std::runtime_error("no control named " + name.toStdString());
}

void movePointer(ScreenImageView& view, QPointF to) {
    QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
}

void turnWheel(ScreenImageView& view, QPoint at, int angle) {
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
}

// What the window handed the core, one line an event, in order.
class RecordedEvents final : public tapdeck::ScreenEvents {
public:
    void pointerPressed(PixelPoint pixel, PixelSize image, double imagePixelsPerViewPixel,
                        TimePoint at) override {
        add("press " + point(pixel) + " of " + size(image) + " x" +
            QString::number(imagePixelsPerViewPixel, 'f', 2).toStdString());
        lastAt = at;
    }
    void pointerMoved(PixelPoint pixel, TimePoint at) override {
        add("move " + point(pixel));
        lastAt = at;
    }
    void pointerReleased(PixelPoint pixel, TimePoint at) override {
        add("release " + point(pixel));
        lastAt = at;
    }
    void pointerCancelled() override { add("cancel"); }
    void wheelTurned(int steps, PixelPoint pixel, PixelSize image, TimePoint at) override {
        add("wheel " + std::to_string(steps) + " at " + point(pixel) + " of " + size(image));
        lastAt = at;
    }
    void liveToggled(bool live) override { add(live ? "live on" : "live off"); }
    void keyClicked(DeviceKey key) override {
        add(std::string("key ") + (key == DeviceKey::Back   ? "back"
                                   : key == DeviceKey::Home ? "home"
                                                            : "recents"));
    }
    void textSent(tapdeck::TextView text) override {
        add("text " + QString::fromStdU16String(std::u16string(text)).toStdString());
    }
    void recordClicked() override { add("record"); }
    void stopClicked() override { add("stop"); }
    void playClicked() override { add("play"); }
    void onScreenChanged(bool onScreen) override { add(onScreen ? "on screen" : "off screen"); }
    void frameShown() override { add("frame shown"); }

    // The lines so far, and none after.
    std::vector<std::string> take() { return std::exchange(lines, {}); }

    std::vector<std::string> lines;
    // Set by whoever wants each line marked, such as "during the wait".
    std::string mark;
    TimePoint lastAt;

private:
    static std::string point(PixelPoint pixel) {
        return std::to_string(pixel.x) + "," + std::to_string(pixel.y);
    }
    static std::string size(PixelSize image) {
        return std::to_string(image.width) + "x" + std::to_string(image.height);
    }
    void add(std::string line) { lines.push_back(mark + line); }
};

using Lines = std::vector<std::string>;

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
    const tapdeck::fixtures::TestFolder m_folder;
    tapdeck::fakes::EventLog m_log;
    FakeToolRunner m_runner = adbLikeRunner(m_log);
    RecordedEvents m_events;
};

// A capture opens the screen window beside the main window without taking
// its keys; the image shows at its own size when it fits, so a point of the
// view is a pixel of the image, and the line under it names that pixel. A
// click there is the core's to act on: the window only hands it on.
TEST_F(ScreenPreviewTest, CaptureOpensItBesideTheWindowAndHandsOnTheClick) {
    m_runner.answersLikeAdb->streamedBytes = pngOfSize(200, 300);
    WiredWindow wired(m_runner);
    wired.preview.bind(m_events);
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
    ASSERT_EQ(view.size(), QSize(200, 300));

    movePointer(view, QPointF(37.5, 121.5));
    EXPECT_EQ(statusLine(preview).text(), QStringLiteral("X 37, Y 121  (200 × 300)"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.size(), QSize(200, 300)) << "the line's new text moved the image";
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(199, 299));
    EXPECT_EQ(m_events.take(),
              (Lines{"on screen", "press 199,299 of 200x300 x1.00", "release 199,299"}));
    EXPECT_TRUE(std::none_of(m_log.begin(), m_log.end(), [](const std::string& entry) {
        return entry.find("input tap") != std::string::npos;
    }));
}

// Scaled, the image keeps its aspect between bars. A press over the image
// gives its pixel, the image's size and the scale; a drag past the image
// keeps to its edge; a press over the bars gives nothing, nor does what
// follows it. A double click is two presses; the wheel counts whole notches.
TEST_F(ScreenPreviewTest, PointerOverTheImageReachesTheCoreInImagePixels) {
    m_folder.write("screen.bmp", pngOfSize(1080, 2400));
    WiredWindow wired(m_runner);
    ScreenPreviewQt& preview = wired.preview;
    preview.bind(m_events);
    preview.show(u"screen.bmp", u"화면");
    ScreenImageView& view = imageView(preview);
    // The view 1000 x 600: the image is 270 wide from x 365, 4 image pixels
    // a view pixel.
    preview.resize(1000, 900);
    preview.resize(1000, 600 + preview.height() - view.height());
    ASSERT_EQ(view.size(), QSize(1000, 600));
    m_events.take();
    const auto left = Qt::LeftButton;
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a click on a bar", [&] { QTest::mouseClick(&view, left, {}, QPoint(200, 300)); }},
        {"a drag from a bar onto the image",
         [&] {
             QTest::mousePress(&view, left, {}, QPoint(900, 10));
             QTest::mouseMove(&view, QPoint(500, 300));
             QTest::mouseRelease(&view, left, {}, QPoint(500, 300));
         }},
        {"a drag off the image's edges",
         [&] {
             QTest::mousePress(&view, left, {}, QPoint(365, 0));
             QTest::mouseMove(&view, QPoint(465, 300));
             QTest::mouseMove(&view, QPoint(900, 700));
             QTest::mouseRelease(&view, left, {}, QPoint(-50, -50));
         }},
        {"a double click",
         [&] {
             QTest::mouseClick(&view, left, {}, QPoint(634, 599));
             QTest::mouseDClick(&view, left, {}, QPoint(634, 599));
             QTest::mouseRelease(&view, left, {}, QPoint(634, 599));
         }},
        {"the right button",
         [&] { QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(465, 300)); }},
        {"wheel notches, halves and back",
         [&] {
             turnWheel(view, QPoint(465, 300), 120);
             turnWheel(view, QPoint(465, 300), 60);
             turnWheel(view, QPoint(465, 300), 60);
             turnWheel(view, QPoint(465, 300), -240);
             turnWheel(view, QPoint(100, 300), 120);
         }},
    };
    const Lines expected[] = {
        {},
        {},
        {"press 0,0 of 1080x2400 x4.00", "move 401,1202", "move 1079,2399", "release 0,0"},
        {"press 1079,2399 of 1080x2400 x4.00", "release 1079,2399",
         "press 1079,2399 of 1080x2400 x4.00", "release 1079,2399"},
        {},
        {"wheel 1 at 401,1202 of 1080x2400", "wheel 1 at 401,1202 of 1080x2400",
         "wheel -2 at 401,1202 of 1080x2400"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].first);
        const auto before = std::chrono::steady_clock::now();
        steps[i].second();
        EXPECT_EQ(m_events.take(), expected[i]);
        if (!expected[i].empty()) {
            EXPECT_GE(m_events.lastAt, before);
            EXPECT_LE(m_events.lastAt, std::chrono::steady_clock::now());
        }
    }
}

// A press that will see no release ends as cancelled, once: the button came
// up where the window did not see it, the window left the screen, or the
// device turned under it. What follows is no part of it.
TEST_F(ScreenPreviewTest, PressThatLosesItsReleaseIsCancelled) {
    m_folder.write("screen.bmp", pngOfSize(200, 400));
    const auto turned = std::make_shared<const std::vector<std::uint32_t>>(400 * 200, 0xFF000000u);
    struct Case {
        const char* name;
        std::function<void(ScreenPreviewQt&)> lose;
        Lines events;
    };
    const Case cases[] = {
        {"the button came up elsewhere",
         [](ScreenPreviewQt& preview) { movePointer(imageView(preview), QPointF(20, 20)); },
         {"press 10,10 of 200x400 x1.00", "cancel"}},
        {"the window closed",
         [](ScreenPreviewQt& preview) { preview.close(); },
         {"press 10,10 of 200x400 x1.00", "cancel", "off screen"}},
        {"the device turned",
         [&](ScreenPreviewQt& preview) {
             preview.showFrame({{400, 200}, turned, {}}, u"화면");
         },
         {"press 10,10 of 200x400 x1.00", "cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        ScreenPreviewQt preview(&owner);
        preview.bind(m_events);
        preview.show(u"screen.bmp", u"화면");
        ScreenImageView& view = imageView(preview);
        m_events.take();

        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
        c.lose(preview);
        QTest::mouseMove(&view, QPoint(30, 30));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(30, 30));
        QCoreApplication::processEvents();

        Lines events = m_events.take();
        std::erase(events, "frame shown");
        EXPECT_EQ(events, c.events);
    }
}

// Each control hands the core its event; Enter in "입력" sends as "보내기"
// does and leaves the text there; Esc anywhere in the window is "정지" and
// leaves the window open.
TEST_F(ScreenPreviewTest, ControlsAndKeysGiveTheirEvents) {
    m_folder.write("screen.bmp", pngOfSize(200, 400));
    QWidget owner;
    ScreenPreviewQt preview(&owner);
    preview.bind(m_events);
    preview.show(u"screen.bmp", u"화면");
    preview.setMacroState(false, true); // "정지" takes clicks only while something runs
    auto& field = control<QLineEdit>(preview, QStringLiteral("입력"));
    auto& rounds = control<QSpinBox>(preview, QStringLiteral("반복"));
    const auto click = [&](const char* name) {
        return [&, name] {
            QTest::mouseClick(&control<QAbstractButton>(preview, QString::fromUtf8(name)),
                              Qt::LeftButton);
        };
    };
    const auto escapeIn = [](QWidget& widget) {
        return [&widget] { QTest::keyClick(&widget, Qt::Key_Escape); };
    };
    m_events.take();
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"실시간", click("실시간")},
        {"실시간 again", click("실시간")},
        {"뒤로", click("뒤로")},
        {"홈", click("홈")},
        {"최근 앱", click("최근 앱")},
        {"보내기",
         [&] {
             field.setText(QStringLiteral("안녕 hi"));
             click("보내기")();
         }},
        {"Enter in 입력", [&] { QTest::keyClick(&field, Qt::Key_Return); }},
        {"녹화", click("녹화")},
        {"정지", click("정지")},
        {"재생", click("재생")},
        {"Esc in 입력", escapeIn(field)},
        {"Esc in 반복", escapeIn(*rounds.findChild<QLineEdit*>())},
        {"Esc over the image", escapeIn(imageView(preview))},
        {"Esc on the window", escapeIn(preview)},
    };
    const Lines expected[] = {
        {"live on"},      {"live off"},     {"key back"}, {"key home"}, {"key recents"},
        {"text 안녕 hi"}, {"text 안녕 hi"}, {"record"},   {"stop"},     {"play"},
        {"stop"},         {"stop"},         {"stop"},     {"stop"},
    };
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        SCOPED_TRACE(actions[i].first);
        actions[i].second();
        EXPECT_EQ(m_events.take(), expected[i]);
    }
    EXPECT_EQ(field.text(), QStringLiteral("안녕 hi"));
    EXPECT_TRUE(preview.isVisible());
}

// What the core sets shows without coming back as the user's doing:
// "실시간" as the core has it, "녹화" pressed only while recording (a click
// alone does not press it), "정지" only while something runs; "반복" gives
// what it holds, 1 at first, 0 to 9999.
TEST_F(ScreenPreviewTest, CoreSetsTheControlsWithoutAnEchoAndReadsTheRounds) {
    QWidget owner;
    ScreenPreviewQt preview(&owner);
    preview.bind(m_events);
    auto& live = control<QCheckBox>(preview, QStringLiteral("실시간"));
    auto& record = control<QPushButton>(preview, QStringLiteral("녹화"));
    auto& stop = control<QPushButton>(preview, QStringLiteral("정지"));
    auto& rounds = control<QSpinBox>(preview, QStringLiteral("반복"));

    preview.setLive(true);
    EXPECT_TRUE(live.isChecked());
    preview.setLive(false);
    EXPECT_FALSE(live.isChecked());
    EXPECT_FALSE(stop.isEnabled());
    QTest::mouseClick(&record, Qt::LeftButton);
    EXPECT_FALSE(record.isChecked()) << "pressed before the core said it records";
    const std::pair<bool, bool> states[] = {{true, false}, {false, true}, {false, false}};
    for (const auto& [recording, playing] : states) {
        preview.setMacroState(recording, playing);
        EXPECT_EQ(record.isChecked(), recording);
        EXPECT_EQ(stop.isEnabled(), recording || playing);
    }
    EXPECT_EQ(m_events.take(), Lines{"record"});

    EXPECT_EQ(preview.roundsText(), u"1");
    QLineEdit& typed = *rounds.findChild<QLineEdit*>();
    const std::pair<const char*, std::u16string> entries[] = {
        {"250", u"250"}, {"0", u"0"}, {"123456", u"1234"}, {"", u""}};
    for (const auto& [keys, text] : entries) {
        SCOPED_TRACE(keys);
        typed.selectAll();
        QTest::keyClick(&typed, Qt::Key_Backspace);
        QTest::keyClicks(&typed, QString::fromUtf8(keys));
        EXPECT_EQ(preview.roundsText(), text);
    }
}

// The row of controls over the image, left to right, each named for
// assistive tools by its text; it wraps in a narrow window, and the image
// and the status line stay under it.
TEST_F(ScreenPreviewTest, RowOfControlsIsInOrderNamedAndWraps) {
    m_folder.write("screen.bmp", pngOfSize(1080, 2400));
    QWidget owner;
    ScreenPreviewQt preview(&owner);
    preview.show(u"screen.bmp", u"화면");
    const QString names[] = {"실시간", "뒤로", "홈",   "최근 앱", "입력",
                             "보내기", "녹화", "정지", "재생",    "반복"};
    for (const int width : {1400, preview.minimumWidth()}) {
        SCOPED_TRACE(width);
        preview.resize(width, 700);
        QCoreApplication::processEvents();
        const QRect image = imageView(preview).geometry();
        std::optional<QRect> before;
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            QWidget& found = control(preview, name);
            if (auto* const button = qobject_cast<QAbstractButton*>(&found)) {
                EXPECT_EQ(button->text(), name);
            }
            const QRect place(found.mapTo(&preview, QPoint()), found.size());
            EXPECT_TRUE(preview.rect().contains(place)) << "cut off";
            EXPECT_LT(place.bottom(), image.top()) << "not over the image";
            // Left of the next on its line, or on an earlier line.
            if (before) {
                EXPECT_TRUE(before->right() < place.left() || before->bottom() < place.top());
                if (width == 1400) {
                    EXPECT_EQ(before->center().y() / 8, place.center().y() / 8) << "wrapped";
                }
            }
            before = place;
        }
        EXPECT_GT(image.height(), 0);
        EXPECT_EQ(statusLine(preview).geometry().top(), image.bottom() + 1);
    }
    // The labels of the two fields carry the same names.
    for (const QString& name : {QStringLiteral("입력"), QStringLiteral("반복")}) {
        const auto labels = preview.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
            return label->text() == name && label->accessibleName() == name;
        })) << name.toStdString();
    }
}

// The pixels of a live frame, drawn from the frame's own buffer, which stays
// alive with the image once the core lets it go; frameShown comes after the
// painting, from the event loop, once for each frame.
TEST_F(ScreenPreviewTest, LiveFrameShowsItsPixelsAndIsAcknowledgedAfterPainting) {
    m_folder.write("screen.bmp", pngOfSize(3, 2));
    QWidget owner;
    ScreenPreviewQt preview(&owner);
    preview.bind(m_events);
    preview.show(u"screen.bmp", u"화면");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    preview.resize(600, 500);
    QCoreApplication::processEvents();
    m_events.take();
    const std::vector<std::uint32_t> colours = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                                0xFF102030u, 0xFFFFFFFFu, 0xFF000000u};
    auto pixels = std::make_shared<const std::vector<std::uint32_t>>(colours);

    preview.showFrame({{3, 2}, pixels, {}}, u"실시간 화면");
    preview.showFrame({{3, 2}, pixels, {}}, u"실시간 화면");
    pixels.reset();

    EXPECT_TRUE(m_events.lines.empty()) << "acknowledged inside showFrame";
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_events.lines.size() >= 2; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(m_events.take(), (Lines{"frame shown", "frame shown"}));
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("실시간 화면"));
    ScreenImageView& view = imageView(preview);
    const QImage shown = view.grab().toImage();
    const tapdeck::PixelRect place =
        tapdeck::fittedImageRect({3, 2}, {view.width(), view.height()});
    ASSERT_GE(place.width, 30);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::PrintToString(std::pair(x, y)));
            const QPoint centre(place.left + (2 * x + 1) * place.width / 6,
                                place.top + (2 * y + 1) * place.height / 4);
            EXPECT_EQ(shown.pixel(centre), colours[std::size_t(y * 3 + x)]);
        }
}

// A frame the device sent as PNG is decoded; one that is neither a whole PNG
// nor as many pixels as its size shows the note instead, and is still
// acknowledged, so that the next comes. Off the screen, each is acknowledged
// at once, yet after showFrame returns.
TEST_F(ScreenPreviewTest, PngFramesAndUnreadableFramesAreAcknowledgedToo) {
    QWidget owner;
    ScreenPreviewQt preview(&owner);
    preview.bind(m_events);
    ScreenImageView& view = imageView(preview);
    const std::string png = pngOfSize(4, 6);
    const auto shortPixels = std::make_shared<const std::vector<std::uint32_t>>(5, 0xFFFFFFFFu);
    struct Case {
        const char* name;
        LiveFrame frame;
        QSize image; // invalid: the note
    };
    const Case cases[] = {
        {"a PNG", {{}, {}, std::make_shared<const std::string>(png)}, {4, 6}},
        {"half a PNG",
         {{}, {}, std::make_shared<const std::string>(png.substr(0, png.size() / 2))},
         {}},
        {"fewer pixels than the size", {{3, 2}, shortPixels, {}}, {}},
        {"nothing at all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview.showFrame(c.frame, u"화면");
        EXPECT_TRUE(m_events.lines.empty());
        QCoreApplication::processEvents();

        EXPECT_EQ(m_events.take(), Lines{"frame shown"});
        EXPECT_EQ(view.image().isNull() ? QSize() : view.image().size(), c.image);
        const PixelSize shownSize =
            c.image.isValid() ? PixelSize{c.image.width(), c.image.height()} : PixelSize{};
        EXPECT_EQ(preview.imageSize(), shownSize);
        EXPECT_EQ(view.note(), c.image.isValid()
                                   ? QString()
                                   : QStringLiteral("기기가 보낸 화면이 이미지가 아닙니다."));
    }
    QImage expected;
    ASSERT_TRUE(expected.loadFromData(QByteArray::fromStdString(png)));
    preview.showFrame({{}, {}, std::make_shared<const std::string>(png)}, u"화면");
    EXPECT_EQ(view.image().convertToFormat(QImage::Format_RGB32),
              expected.convertToFormat(QImage::Format_RGB32));
}

// Frames of the size shown leave the window as the user sized it; a frame of
// another size (the device turned) fits the window to it again.
TEST_F(ScreenPreviewTest, OnlyAFrameOfAnotherSizeRefitsTheWindow) {
    m_folder.write("screen.bmp", pngOfSize(200, 400));
    QWidget owner;
    ScreenPreviewQt preview(&owner);
    preview.show(u"screen.bmp", u"화면");
    ScreenImageView& view = imageView(preview);
    ASSERT_EQ(view.size(), QSize(200, 400));
    preview.resize(preview.width() + 50, preview.height() + 30);
    const QSize userSize = preview.size();
    const auto frame = [](int width, int height) {
        return LiveFrame{{width, height},
                         std::make_shared<const std::vector<std::uint32_t>>(
                             std::size_t(width) * std::size_t(height), 0xFF336699u),
                         {}};
    };

    preview.showFrame(frame(200, 400), u"화면");
    EXPECT_EQ(preview.size(), userSize);
    preview.showFrame(frame(400, 200), u"화면");
    EXPECT_EQ(view.size(), QSize(400, 200));
    preview.showFrame(frame(400, 200), u"화면");
    EXPECT_EQ(view.size(), QSize(400, 200));
}

// A window opened small (the note shown before the first live frame) and
// then grown by a frame where it stands would hang past the screen's edge:
// it goes beside the main window again, wholly on the screen.
TEST_F(ScreenPreviewTest, FrameThatWouldTakeTheWindowOffTheScreenPlacesItAgain) {
    WiredWindow wired(m_runner);
    const QRect work = wired.window.screen()->availableGeometry();
    wired.window.move(work.left(), work.top() + work.height() / 3);
    wired.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wired.window));
    ScreenPreviewQt& preview = wired.preview;
    m_folder.write("screen.bmp", pngOfSize(40, 40));
    preview.show(u"screen.bmp", u"화면");
    QCoreApplication::processEvents();
    ASSERT_TRUE(work.contains(preview.frameGeometry()));
    const QPoint small = preview.pos();

    // As tall as the screen: fitted into 80 % of it, from a third down.
    const int width = work.width() / 4;
    const int height = work.height();
    preview.showFrame({{width, height},
                       std::make_shared<const std::vector<std::uint32_t>>(
                           std::size_t(width) * std::size_t(height), 0xFF336699u),
                       {}},
                      u"화면");
    QCoreApplication::processEvents();

    EXPECT_GT(preview.height(), work.height() * 2 / 3) << "not grown to the frame";
    EXPECT_TRUE(work.contains(preview.frameGeometry()))
        << "past the screen's edge at " << preview.frameGeometry().bottom();
    EXPECT_NE(preview.pos(), small);
}

// The core hears when the window comes on the screen and leaves it, once
// for each change.
TEST_F(ScreenPreviewTest, ComingOnAndLeavingTheScreenIsToldOnceEach) {
    m_folder.write("screen.bmp", pngOfSize(20, 30));
    QWidget owner;
    ScreenPreviewQt preview(&owner);
    preview.bind(m_events);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"shown", [&] { preview.show(u"screen.bmp", u"화면"); }},
        {"shown again", [&] { preview.show(u"screen.bmp", u"화면"); }},
        {"minimised", [&] { preview.showMinimized(); }},
        {"restored", [&] { preview.showNormal(); }},
        {"closed", [&] { preview.close(); }},
        {"closed again", [&] { preview.close(); }},
        {"shown after", [&] { preview.show(u"screen.bmp", u"화면"); }},
        {"the close box", [&] { preview.QWidget::close(); }},
    };
    const Lines expected[] = {{"on screen"},  {}, {"off screen"}, {"on screen"},
                              {"off screen"}, {}, {"on screen"},  {"off screen"}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].first);
        steps[i].second();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_events.take(), expected[i]);
    }
}

// The file dialogs for a macro: Qt's own, titled by the button, in the
// working folder with the suggested name, for macro files; cancelled, no
// file.
TEST_F(ScreenPreviewTest, MacroFileDialogsStartInTheFolderAndMayBeCancelled) {
    QWidget owner;
    ScreenPreviewQt preview(&owner);
    const std::string folder = std::filesystem::current_path().string();
    m_folder.write("old.txt", "tap 1 1\n");
    struct Seen {
        QString title, directory, filter;
        QStringList selected;
    };
    const auto answer = [](Seen& seen, std::optional<QString> file) {
        return whenModal<QFileDialog>([&seen, file](QFileDialog* dialog) {
            seen = {dialog->windowTitle(), dialog->directory().absolutePath(),
                    dialog->selectedNameFilter(), dialog->selectedFiles()};
            // Should the dialog not take the answer, it ends all the same.
            QTimer::singleShot(3000, dialog, &QDialog::reject);
            if (!file)
                return dialog->reject();
            auto* const name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(*file);
            QTest::keyClick(name, Qt::Key_Return);
        });
    };
    const QString here = QString::fromStdString(folder);
    {
        Seen seen;
        const auto choose = answer(seen, QStringLiteral("mine.txt"));
        const auto path = preview.chooseMacroToSave(tapdeck::qt::toText(here), u"macro-1.txt");
        EXPECT_TRUE(choose.happened());
        EXPECT_EQ(seen.title, QStringLiteral("녹화"));
        EXPECT_EQ(seen.directory, here);
        EXPECT_EQ(seen.filter, QStringLiteral("매크로 파일 (*.txt)"));
        EXPECT_EQ(seen.selected, QStringList{here + QStringLiteral("/macro-1.txt")});
        EXPECT_EQ(path, tapdeck::qt::toText(here + QStringLiteral("/mine.txt")));
    }
    {
        Seen seen;
        const auto choose = answer(seen, QStringLiteral("old.txt"));
        const auto path = preview.chooseMacroToOpen(tapdeck::qt::toText(here));
        EXPECT_TRUE(choose.happened());
        EXPECT_EQ(seen.title, QStringLiteral("재생"));
        EXPECT_EQ(seen.directory, here);
        EXPECT_EQ(seen.filter, QStringLiteral("매크로 파일 (*.txt)"));
        EXPECT_EQ(path, tapdeck::qt::toText(here + QStringLiteral("/old.txt")));
    }
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "open");
        Seen seen;
        const auto cancel = answer(seen, std::nullopt);
        const auto path = save ? preview.chooseMacroToSave(tapdeck::qt::toText(here), u"a.txt")
                               : preview.chooseMacroToOpen(tapdeck::qt::toText(here));
        EXPECT_TRUE(cancel.happened());
        EXPECT_EQ(path, std::nullopt);
    }
}

// A file that is no image shows the line instead, and a click there does
// nothing; the next good capture brings the image back.
TEST_F(ScreenPreviewTest, UnreadableFileShowsTheLineAndTakesNoClicks) {
    m_folder.write("screen.bmp", "not an image");
    QWidget owner;
    ScreenPreviewQt preview(&owner);
    preview.bind(m_events);

    preview.show(u"screen.bmp", u"화면");

    ScreenImageView& view = imageView(preview);
    EXPECT_TRUE(view.image().isNull());
    EXPECT_TRUE(view.note().startsWith(QStringLiteral("screen.bmp 파일을")));
    m_events.take();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 10));
    turnWheel(view, QPoint(10, 10), 120);
    EXPECT_EQ(m_events.take(), Lines{});

    m_folder.write("screen.bmp", pngOfSize(20, 30));
    preview.show(u"screen.bmp", u"화면");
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
// An image narrower than the row of controls has bars beside it only.
TEST_F(ScreenPreviewTest, EachShowFitsTheWindowToTheNewImageBesideTheMainWindow) {
    WiredWindow wired(m_runner);
    wired.window.move(0, 0);
    wired.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wired.window));
    ScreenPreviewQt& preview = wired.preview;
    const QSize sizes[] = {{200, 300}, {240, 120}, {150, 150}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::PrintToString(std::pair(size.width(), size.height())));
        m_folder.write("screen.bmp", pngOfSize(size.width(), size.height()));

        preview.show(u"screen.bmp", u"화면");
        QCoreApplication::processEvents();

        const QSize view = imageView(preview).size();
        const tapdeck::PixelRect shown =
            tapdeck::fittedImageRect({size.width(), size.height()}, {view.width(), view.height()});
        EXPECT_EQ(QSize(shown.width, shown.height), size) << "not at the image's own size";
        EXPECT_EQ(view.height(), size.height()) << "room left over and under";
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

// What the dialog tells, how many instances it has selected and the live
// frame rate show in the status line; the notice lasts until the pointer
// moves or the next show.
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
    preview.setLiveStatus(u"12 fps");
    EXPECT_EQ(line.text(), QStringLiteral("X 10, Y 20  (200 × 400) · 12 fps · ") + busy);
    preview.setLiveStatus(u"");
    preview.show(u"screen.bmp", u"화면");
    EXPECT_EQ(line.text(), hint);

    preview.close();
    EXPECT_FALSE(preview.isOpen());
    EXPECT_FALSE(preview.isVisible());
    preview.show(u"screen.bmp", u"화면");
    EXPECT_TRUE(preview.isVisible());
}

// While 클릭 waits for adb, what the user does in the screen window reaches
// the core at once, which may refuse it, rather than after the run: the
// pointer, the wheel and the keys alike. Input for the main window meanwhile
// is still held until the run is over.
TEST_F(ScreenPreviewTest, ScreenWindowInputDuringARunReachesTheCoreAtOnce) {
    m_folder.write("screen.bmp", pngOfSize(200, 300));
    WiredWindow wired(m_runner);
    wired.preview.bind(m_events);
    wired.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wired.window));
    wired.clickButton(tapdeck::kIdOk);
    wired.clickDevice(0);
    wired.preview.show(u"screen.bmp", u"화면");
    wired.window.setTapTexts(u"5", u"6");
    ScreenImageView& view = imageView(wired.preview);
    ASSERT_EQ(view.size(), QSize(200, 300));
    auto& field = control<QLineEdit>(wired.preview, QStringLiteral("입력"));
    field.setText(QStringLiteral("hi"));
    bool waited = false;
    // The tap's run, as long as a slow adb's, the window kept going.
    bool slow = true;
    m_runner.duringEach = [&] {
        if (!std::exchange(slow, false))
            return;
        QTimer::singleShot(50, [&] {
            m_events.mark = "during the run: ";
            QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(37, 121));
            turnWheel(view, QPoint(37, 121), 120);
            QTest::keyClick(&field, Qt::Key_Return);
            QTest::keyClick(&view, Qt::Key_Escape);
            QTest::mouseClick(wired.control<QPushButton>(tapdeck::kCaptureId), Qt::LeftButton);
        });
        int never[2] = {-1, -1};
        ASSERT_EQ(::pipe(never), 0);
        waited = !tapdeck::qt::waitKeepingWindow(never[0], 400ms);
        ::close(never[0]);
        ::close(never[1]);
        m_events.mark = "after the run: ";
    };
    m_events.take();
    m_log.clear();

    wired.clickButton(tapdeck::kTapId);
    QTest::qWait(100);

    EXPECT_TRUE(waited);
    EXPECT_EQ(m_events.take(), (Lines{"during the run: press 37,121 of 200x300 x1.00",
                                      "during the run: release 37,121",
                                      "during the run: wheel 1 at 37,121 of 200x300",
                                      "during the run: text hi", "during the run: stop"}));
    std::vector<std::string> taps;
    std::copy_if(
        m_log.begin(), m_log.end(), std::back_inserter(taps),
        [](const std::string& entry) { return entry.find("input tap") != std::string::npos; });
    ASSERT_EQ(taps, std::vector<std::string>{"runner: -s emulator-5554 shell input tap 5 6"});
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
