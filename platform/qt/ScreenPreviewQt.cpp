#include "platform/qt/ScreenPreviewQt.h"

#include "core/dialogs/Strings.h"
#include "core/preview/PreviewTexts.h"
#include "core/ui/ScreenEvents.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ScreenControlRow.h"
#include "platform/qt/ScreenImageView.h"
#include "platform/qt/WaitKeepingWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tapdeck::qt {

namespace {

// The most bytes a pixel takes in the image Qt's readers decode a screen
// into (four channels of 16 bits).
constexpr qint64 kMostBytesPerPixel = 8;

// Qt's reader refuses, by a limit of its own, images that the core's size
// check lets through (8000 × 8000 needs more than its default); for one
// read, that limit becomes what the declared size needs, so that the core's
// check is the one that decides. The limit is the process's: only the
// window thread decodes.
class ReaderAllocationLimit {
public:
    explicit ReaderAllocationLimit(QSize declared) : m_before(QImageReader::allocationLimit()) {
        const qint64 bytes = qint64{declared.width()} * declared.height() * kMostBytesPerPixel;
        const qint64 megabytes = (bytes + (qint64{1} << 20) - 1) >> 20;
        const int needed =
            static_cast<int>(std::min<qint64>(megabytes + 1, std::numeric_limits<int>::max()));
        // 0 is no limit at all.
        if (m_before != 0 && needed > m_before)
            QImageReader::setAllocationLimit(needed);
    }
    ~ReaderAllocationLimit() { QImageReader::setAllocationLimit(m_before); }
    ReaderAllocationLimit(const ReaderAllocationLimit&) = delete;
    ReaderAllocationLimit& operator=(const ReaderAllocationLimit&) = delete;

private:
    int m_before;
};

// A live frame's pixels as an image that draws straight from the frame's own
// buffer, which it keeps alive for as long as it or a copy lives; null when
// the buffer is short of the size.
QImage imageOverPixels(const LiveFrame& frame) {
    using Pixels = std::shared_ptr<const std::vector<std::uint32_t>>;
    const PixelSize size = frame.size;
    if (!decodableImageSize(size) ||
        frame.pixels->size() < std::size_t(size.width) * std::size_t(size.height))
        return {};
    auto kept = std::make_unique<Pixels>(frame.pixels);
    // 0xFFRRGGBB words are what Format_RGB32 holds.
    QImage image(
        reinterpret_cast<const uchar*>((*kept)->data()), size.width, size.height,
        qsizetype(size.width) * qsizetype(sizeof(std::uint32_t)), QImage::Format_RGB32,
        [](void* pixels) { delete static_cast<Pixels*>(pixels); }, kept.get());
    // The image's last copy hands the buffer back.
    kept.release();
    return image;
}

QImage frameImage(const LiveFrame& frame) {
    if (frame.pixels)
        return imageOverPixels(frame);
    QImage image;
    if (frame.png)
        image.loadFromData(QByteArrayView(frame.png->data(), qsizetype(frame.png->size())));
    return image;
}

// The image pixel farthest from the origin, which makes the widest pointer text.
PixelPoint lastPixel(PixelSize image) {
    return {std::max(0, image.width - 1), std::max(0, image.height - 1)};
}

} // namespace

DecodedImage decodeScreenImage(TextView file) {
    const QString unreadable = toQString(unreadableImageLine(file));
    const QByteArray path = QFile::encodeName(toQString(file));
    // Only a regular file is opened: a FIFO or device under the screen
    // file's name would block the window thread in open() or read().
    struct stat seen {};
    if (::lstat(path.constData(), &seen) != 0)
        return {{}, errno == ENOENT ? toQString(nothingCapturedLine()) : unreadable};
    if (!S_ISREG(seen.st_mode))
        return {{}, unreadable};
    // Something else may take the name between the look and the open: the
    // open then neither waits nor follows a link, and the opened file is
    // looked at again.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {{}, unreadable};
    struct stat opened {};
    QFile device;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {{}, unreadable};
    }
    // The capture is named .bmp but holds whatever the device sent: the
    // reader goes by the bytes.
    QImageReader reader(&device);
    const QSize declared = reader.size();
    if (declared.isValid() && !decodableImageSize(pixelSize(declared)))
        return {{}, unreadable};
    QImage image;
    {
        std::optional<ReaderAllocationLimit> limit;
        if (declared.isValid())
            limit.emplace(declared);
        if (!reader.read(&image) || image.isNull())
            return {{}, unreadable};
    }
    return {std::move(image), {}};
}

ScreenPreviewQt::ScreenPreviewQt(QWidget* owner)
    : QWidget(owner, Qt::Window), m_owner(owner), m_row(new ScreenControlRow(this)),
      m_view(new ScreenImageView(this)), m_status(new QLabel(this)),
      m_measure(std::make_unique<QLabel>()) {
    // The main window keeps the keyboard: the screen window opening must not
    // take the keys the user is typing into it. A click into "입력" does.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A long line wraps rather than being cut off or widening the window;
    // the two labels lay out text alike, one to show it, one to measure.
    for (QLabel* label : {m_status, m_measure.get()}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(6, 3, 6, 3);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    setMinimumWidth(m_row->minimumSizeHint().width());
    // Input here reaches the core during another action's waits, which
    // drops it and says so, rather than acting on it late.
    letInputThroughWaits(*this);
    // Esc goes to "정지" whichever control has the keyboard.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    connect(m_view, &ScreenImageView::pointed, this, [this](std::optional<PixelPoint> pixel) {
        m_pixel = pixel;
        m_notice.clear();
        showStatus();
    });
    connect(m_view, &ScreenImageView::painted, this, &ScreenPreviewQt::acknowledgeFrames);
}

ScreenPreviewQt::~ScreenPreviewQt() = default;

void ScreenPreviewQt::bind(ScreenEvents& events) {
    m_events = &events;
    m_view->setEvents(events);
    // clicked, unlike toggled, comes from the user only.
    connect(m_row->live, &QCheckBox::clicked, this,
            [&events](bool checked) { events.liveToggled(checked); });
    const std::pair<QPushButton*, DeviceKey> keys[] = {
        {m_row->back, DeviceKey::Back},
        {m_row->home, DeviceKey::Home},
        {m_row->recents, DeviceKey::Recents},
    };
    for (const auto& [button, key] : keys)
        connect(button, &QPushButton::clicked, this, [&events, key] { events.keyClicked(key); });
    const auto sendText = [this, &events] { events.textSent(toText(m_row->text->text())); };
    connect(m_row->send, &QPushButton::clicked, this, sendText);
    connect(m_row->text, &QLineEdit::returnPressed, this, sendText);
    connect(m_row->record, &QPushButton::clicked, this, [this, &events] {
        // Pressed or not is the core's to say, through setMacroState.
        m_row->record->setChecked(m_recording);
        events.recordClicked();
    });
    connect(m_row->stop, &QPushButton::clicked, this, [&events] { events.stopClicked(); });
    connect(m_row->play, &QPushButton::clicked, this, [&events] { events.playClicked(); });
}

void ScreenPreviewQt::show(TextView imageFile, TextView title) {
    DecodedImage decoded = decodeScreenImage(imageFile);
    m_view->setImage(std::move(decoded.image), decoded.note);
    setWindowTitle(toQString(title));
    m_pixel.reset();
    m_notice.clear();
    showStatus();
    fitToImage(true);
    QWidget::show();
}

void ScreenPreviewQt::showFrame(const LiveFrame& frame, TextView title) {
    QImage image = frameImage(frame);
    const QString note = image.isNull() ? toQString(strings::kCaptureNotAnImage) : QString();
    // Only a turned device (or a frame that could not be read) changes the
    // size: each frame of the same size leaves the window as the user has it.
    const bool resized = image.size() != m_view->image().size();
    m_view->setImage(std::move(image), note, true);
    setWindowTitle(toQString(title));
    if (resized) {
        m_pixel.reset();
        showStatus();
        fitToImage(!isVisible());
    }
    ++m_framesUnacknowledged;
    // Not on the screen, it is never painted: the core goes on at once.
    if (!isVisible() || isMinimized())
        acknowledgeFrames();
}

PixelSize ScreenPreviewQt::imageSize() const {
    return m_view->imageSize();
}

bool ScreenPreviewQt::isOpen() const {
    return isVisible();
}

void ScreenPreviewQt::close() {
    hide();
}

void ScreenPreviewQt::tell(TextView notice) {
    m_notice = Text(notice);
    showStatus();
}

void ScreenPreviewQt::setSelectedCount(std::size_t count) {
    m_selectedCount = count;
    showStatus();
}

void ScreenPreviewQt::setLive(bool live) {
    const QSignalBlocker quiet(m_row->live);
    m_row->live->setChecked(live);
}

void ScreenPreviewQt::setLiveStatus(TextView status) {
    if (m_liveStatus == status)
        return;
    m_liveStatus = Text(status);
    showStatus();
}

void ScreenPreviewQt::setMacroState(bool recording, bool playing) {
    m_recording = recording;
    m_row->record->setChecked(recording);
    m_row->stop->setEnabled(recording || playing);
}

Text ScreenPreviewQt::roundsText() const {
    return toText(m_row->rounds->text());
}

namespace {

QString macroFileFilter() {
    return toQString(Text(strings::kMacroFileKind) + u" (" + strings::kMacroFilePattern + u")");
}

// Qt's own dialog, whose texts come from the Korean catalogs the program
// loads, whatever the desktop's dialogs would say.
constexpr QFileDialog::Options kMacroDialogOptions = QFileDialog::DontUseNativeDialog;

std::optional<Text> chosen(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return toText(path);
}

} // namespace

std::optional<Text> ScreenPreviewQt::chooseMacroToSave(TextView folder, TextView suggestedName) {
    const QString start = QDir(toQString(folder)).filePath(toQString(suggestedName));
    return chosen(QFileDialog::getSaveFileName(this, toQString(strings::kRecordMacro), start,
                                               macroFileFilter(), nullptr, kMacroDialogOptions));
}

std::optional<Text> ScreenPreviewQt::chooseMacroToOpen(TextView folder) {
    return chosen(QFileDialog::getOpenFileName(this, toQString(strings::kPlayMacro),
                                               toQString(folder), macroFileFilter(), nullptr,
                                               kMacroDialogOptions));
}

void ScreenPreviewQt::acknowledgeFrames() {
    const int frames = std::exchange(m_framesUnacknowledged, 0);
    if (frames == 0)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, frames] {
            if (!m_events)
                return;
            for (int frame = 0; frame < frames; ++frame)
                m_events->frameShown();
        },
        Qt::QueuedConnection);
}

void ScreenPreviewQt::showStatus() {
    m_status->setText(toQString(
        statusLine({m_pixel, m_view->imageSize(), m_selectedCount, m_liveStatus, m_notice})));
    placeChildren();
}

int ScreenPreviewQt::statusHeight(int width) const {
    const PixelSize image = m_view->imageSize();
    // Whichever of the hint and the widest pixel text, with a count of two
    // digits or the real one, the frame rate, and with the notice told now
    // or the busy one.
    const std::size_t count = std::max<std::size_t>(m_selectedCount, 99);
    std::vector<Text> lines;
    for (const std::optional<PixelPoint> pixel :
         {std::optional<PixelPoint>(), std::optional(lastPixel(image))})
        for (const TextView notice :
             {TextView(), TextView(m_notice), TextView(strings::kPreviewBusy)})
            lines.push_back(statusLine({pixel, image, count, m_liveStatus, notice}));
    // One line at least, also while nothing is there to say.
    lines.emplace_back(u"X");
    m_measure->setFont(m_status->font());
    int height = 0;
    for (const Text& line : lines) {
        m_measure->setText(toQString(line));
        height = std::max(height, m_measure->heightForWidth(width));
    }
    return height;
}

void ScreenPreviewQt::placeChildren() {
    const int row = std::min(height(), m_row->heightForWidth(width()));
    const int line = std::min(height() - row, statusHeight(width()));
    m_row->setGeometry(0, 0, width(), row);
    m_view->setGeometry(0, row, width(), height() - row - line);
    m_status->setGeometry(0, height() - line, width(), line);
}

void ScreenPreviewQt::resizeEvent(QResizeEvent* event) {
    placeChildren();
    QWidget::resizeEvent(event);
}

bool ScreenPreviewQt::stopOnEscape(const QKeyEvent& key) {
    if (key.key() != Qt::Key_Escape || key.modifiers() != Qt::NoModifier)
        return false;
    if (m_events)
        m_events->stopClicked();
    return true;
}

bool ScreenPreviewQt::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && stopOnEscape(static_cast<QKeyEvent&>(*event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ScreenPreviewQt::keyPressEvent(QKeyEvent* event) {
    if (!stopOnEscape(*event))
        QWidget::keyPressEvent(event);
}

void ScreenPreviewQt::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    noteOnScreen();
}

void ScreenPreviewQt::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    noteOnScreen();
}

void ScreenPreviewQt::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        noteOnScreen();
}

void ScreenPreviewQt::noteOnScreen() {
    const bool onScreen = isVisible() && !isMinimized();
    // Off the screen, a press sees no release and frames handed over are
    // never painted.
    if (!onScreen) {
        m_view->cancelPress();
        acknowledgeFrames();
    }
    if (onScreen == std::exchange(m_onScreen, onScreen))
        return;
    if (m_events)
        m_events->onScreenChanged(onScreen);
}

void ScreenPreviewQt::fitToImage(bool besideOwner) {
    const QScreen* const screen = m_owner->screen();
    const QRect work = screen->availableGeometry();
    const QRect ownerFrame = m_owner->frameGeometry();
    // The window manager's frame is taken to be the owner's.
    const QSize frame = ownerFrame.size() - m_owner->geometry().size();
    const PixelSize image = pixelSize(m_view->sizeHint());
    // The row's and the status line's heights depend on the width they wrap
    // in, which depends on the room they leave: twice settles it.
    const auto widthFor = [this](PixelSize view) { return std::max(view.width, minimumWidth()); };
    const auto chromeAt = [&](int width) {
        return m_row->heightForWidth(width) + statusHeight(width);
    };
    PixelSize view = previewViewSize(image, pixelSize(work.size()), pixelSize(frame));
    for (int round = 0; round < 2; ++round)
        view = previewViewSize(image, pixelSize(work.size()),
                               {frame.width(), frame.height() + chromeAt(widthFor(view))});
    const int width = widthFor(view);
    const int chrome = chromeAt(width);
    resize(width, view.height + chrome);
    const PixelSize outer{width + frame.width(), view.height + chrome + frame.height()};
    // Where it stays, it must still lie on the screen: a window opened at the
    // small size of a note and then grown to the first live frame would hang
    // past the screen's edge, status line and all.
    if (!besideOwner &&
        work.contains(QRect(frameGeometry().topLeft(), QSize(outer.width, outer.height))))
        return;
    const PixelRect place =
        previewPlacement({ownerFrame.x(), ownerFrame.y(), ownerFrame.width(), ownerFrame.height()},
                         outer, {work.x(), work.y(), work.width(), work.height()});
    move(place.left, place.top);
}

} // namespace tapdeck::qt
