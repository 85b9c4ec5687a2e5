#include "platform/qt/ScreenPreviewQt.h"

#include "core/dialogs/Strings.h"
#include "core/preview/PreviewTexts.h"
#include "core/ui/MainDialog.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ScreenImageView.h"
#include "platform/qt/WaitKeepingWindow.h"

#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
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
    : QWidget(owner, Qt::Window), m_owner(owner), m_view(new ScreenImageView(this)),
      m_status(new QLabel(this)), m_measure(std::make_unique<QLabel>()) {
    // The main window keeps the keyboard: a capture's preview opening must not
    // take the keys the user is typing into it.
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
    // Pointer input reaches the dialog during its waits, which drops it
    // and says so here, rather than acting on it late.
    letPointerInputThroughWaits(*this);

    connect(m_view, &ScreenImageView::pointed, this, [this](std::optional<PixelPoint> pixel) {
        m_pixel = pixel;
        m_notice.clear();
        showStatus();
    });
}

ScreenPreviewQt::~ScreenPreviewQt() = default;

void ScreenPreviewQt::bind(MainDialog& dialog) {
    // Each runs as one handler, as the main window's buttons do.
    connect(m_view, &ScreenImageView::clicked, this, [&dialog](PixelPoint pixel) {
        const HandlerInputScope handler;
        dialog.previewPicked(pixel);
    });
    connect(m_view, &ScreenImageView::doubleClicked, this, [&dialog](PixelPoint pixel) {
        const HandlerInputScope handler;
        dialog.previewTapped(pixel);
    });
}

void ScreenPreviewQt::show(TextView imageFile, TextView title) {
    DecodedImage decoded = decodeScreenImage(imageFile);
    m_view->setImage(std::move(decoded.image), decoded.note);
    setWindowTitle(toQString(title));
    m_pixel.reset();
    m_notice.clear();
    showStatus();
    fitBesideOwner();
    QWidget::show();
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

void ScreenPreviewQt::showStatus() {
    m_status->setText(
        toQString(statusLine({m_pixel, m_view->imageSize(), m_selectedCount, m_notice})));
    placeChildren();
}

int ScreenPreviewQt::statusHeight(int width) const {
    const PixelSize image = m_view->imageSize();
    // Whichever of the hint and the widest pixel text, with a count of two
    // digits or the real one, and with the notice told now or the busy one.
    const std::size_t count = std::max<std::size_t>(m_selectedCount, 99);
    std::vector<Text> lines;
    for (const std::optional<PixelPoint> pixel :
         {std::optional<PixelPoint>(), std::optional(lastPixel(image))})
        for (const TextView notice :
             {TextView(), TextView(m_notice), TextView(strings::kPreviewBusy)})
            lines.push_back(statusLine({pixel, image, count, notice}));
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
    const int line = std::min(height(), statusHeight(width()));
    m_view->setGeometry(0, 0, width(), height() - line);
    m_status->setGeometry(0, height() - line, width(), line);
}

void ScreenPreviewQt::resizeEvent(QResizeEvent* event) {
    placeChildren();
    QWidget::resizeEvent(event);
}

void ScreenPreviewQt::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenPreviewQt::fitBesideOwner() {
    const QScreen* const screen = m_owner->screen();
    const QRect work = screen->availableGeometry();
    const QRect ownerFrame = m_owner->frameGeometry();
    // The window manager's frame is taken to be the owner's.
    const QSize frame = ownerFrame.size() - m_owner->geometry().size();
    const PixelSize image = pixelSize(m_view->sizeHint());
    // The status line's height depends on the width it wraps in, which
    // depends on the room the line leaves: twice settles it.
    PixelSize view = previewViewSize(image, pixelSize(work.size()), pixelSize(frame));
    int line = 0;
    for (int round = 0; round < 2; ++round) {
        line = statusHeight(view.width);
        view =
            previewViewSize(image, pixelSize(work.size()), {frame.width(), frame.height() + line});
    }
    line = statusHeight(view.width);
    const PixelSize outer{view.width + frame.width(), view.height + line + frame.height()};
    const PixelRect place =
        previewPlacement({ownerFrame.x(), ownerFrame.y(), ownerFrame.width(), ownerFrame.height()},
                         outer, {work.x(), work.y(), work.width(), work.height()});
    resize(view.width, view.height + line);
    move(place.left, place.top);
}

} // namespace tapdeck::qt
