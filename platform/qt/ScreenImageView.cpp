#include "platform/qt/ScreenImageView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace tapdeck::qt {

namespace {

// The view pixel a pointer position lies in.
QPoint viewPixel(const QPointF& position) {
    return {static_cast<int>(std::floor(position.x())), static_cast<int>(std::floor(position.y()))};
}

} // namespace

ScreenImageView::ScreenImageView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScreenImageView::setImage(QImage image, const QString& note) {
    m_image = std::move(image);
    m_note = note;
    updateGeometry();
    update();
}

PixelSize ScreenImageView::imageSize() const {
    return pixelSize(m_image.size());
}

std::optional<PixelPoint> ScreenImageView::pixelAt(QPoint point) const {
    if (m_image.isNull())
        return std::nullopt;
    return imagePixelAt({point.x(), point.y()}, imageSize(), pixelSize(size()));
}

QSize ScreenImageView::sizeHint() const {
    return m_image.isNull() ? QSize(320, 240) : m_image.size();
}

void ScreenImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().dark());
    if (m_image.isNull()) {
        painter.setPen(palette().brightText().color());
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         m_note);
        return;
    }
    const PixelRect shown = fittedImageRect(imageSize(), pixelSize(size()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(shown.left, shown.top, shown.width, shown.height), m_image);
}

void ScreenImageView::mouseMoveEvent(QMouseEvent* event) {
    emit pointed(pixelAt(viewPixel(event->position())));
}

void ScreenImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (const auto pixel = pixelAt(viewPixel(event->position())))
        emit clicked(*pixel);
}

void ScreenImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    if (const auto pixel = pixelAt(viewPixel(event->position())))
        emit doubleClicked(*pixel);
}

void ScreenImageView::leaveEvent(QEvent* event) {
    emit pointed(std::nullopt);
    QWidget::leaveEvent(event);
}

} // namespace tapdeck::qt
