#include "platform/qt/ScreenPreviewQt.h"

#include "core/preview/PreviewGeometry.h"
#include "core/preview/PreviewTexts.h"
#include "core/ui/MainDialog.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ScreenImageView.h"
#include "platform/qt/WaitKeepingWindow.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace tapdeck::qt {

DecodedImage decodeScreenImage(TextView file) {
    const QString name = toQString(file);
    const QString note = toQString(unreadableImageLine(file));
    // The capture is named .bmp but holds whatever the device sent.
    QImageReader reader(name);
    reader.setDecideFormatFromContent(true);
    const QSize declared = reader.size();
    if (declared.isValid() && !decodableImageSize(pixelSize(declared)))
        return {{}, note};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {{}, note};
    return {std::move(image), {}};
}

ScreenPreviewQt::ScreenPreviewQt(QWidget* owner)
    : QWidget(owner, Qt::Window), m_owner(owner), m_view(new ScreenImageView(this)),
      m_pointerLine(new QLabel(this)) {
    // The main window keeps the keyboard: a capture's preview opening must not
    // take the keys the user is typing into it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_pointerLine);
    // A long line must not widen the window past the image.
    m_pointerLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_pointerLine->setContentsMargins(6, 3, 6, 3);
    m_pointerLine->setTextInteractionFlags(Qt::NoTextInteraction);
    // Its height is the Korean hint's, which the fallback font makes taller
    // than a line of digits: the image must not move as the line changes.
    m_pointerLine->setText(toQString(pointerLine(std::nullopt, {})));
    m_pointerLine->setFixedHeight(m_pointerLine->sizeHint().height());

    connect(m_view, &ScreenImageView::pointed, this, [this](std::optional<PixelPoint> pixel) {
        m_pointerLine->setText(toQString(pointerLine(pixel, m_view->imageSize())));
    });
}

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
    const bool readable = !decoded.image.isNull();
    m_view->setImage(std::move(decoded.image), decoded.note);
    setWindowTitle(toQString(title));
    m_pointerLine->setText(readable ? toQString(pointerLine(std::nullopt, m_view->imageSize()))
                                    : QString());
    if (!isVisible())
        openBesideOwner();
}

QString ScreenPreviewQt::pointerText() const {
    return m_pointerLine->text();
}

void ScreenPreviewQt::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenPreviewQt::openBesideOwner() {
    const QScreen* const screen = m_owner->screen();
    const QRect work = screen->availableGeometry();
    const QRect ownerFrame = m_owner->frameGeometry();
    // The window manager's frame is taken to be the owner's.
    const QSize frame = ownerFrame.size() - m_owner->geometry().size();
    const int lineHeight = m_pointerLine->sizeHint().height();
    const PixelSize view = previewViewSize(pixelSize(m_view->sizeHint()), pixelSize(work.size()),
                                           {frame.width(), frame.height() + lineHeight});
    const PixelSize outer{view.width + frame.width(), view.height + lineHeight + frame.height()};
    const PixelRect place =
        previewPlacement({ownerFrame.x(), ownerFrame.y(), ownerFrame.width(), ownerFrame.height()},
                         outer, {work.x(), work.y(), work.width(), work.height()});
    resize(view.width, view.height + lineHeight);
    move(place.left, place.top);
    QWidget::show();
}

} // namespace tapdeck::qt
