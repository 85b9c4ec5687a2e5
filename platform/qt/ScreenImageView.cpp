#include "platform/qt/ScreenImageView.h"

#include "core/ui/ScreenEvents.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <utility>

namespace tapdeck::qt {

namespace {

// The view pixel a pointer position lies in.
QPoint viewPixel(const QPointF& position) {
    return {static_cast<int>(std::floor(position.x())), static_cast<int>(std::floor(position.y()))};
}

ScreenEvents::TimePoint now() {
    return std::chrono::steady_clock::now();
}

// One notch of an ordinary wheel, in the eighths of a degree Qt counts.
constexpr int kNotchAngle = 120;

} // namespace

ScreenImageView::ScreenImageView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScreenImageView::setImage(QImage image, const QString& note, bool live) {
    // A press on one image cannot go on over another of a different size
    // (the device turned): its pixels would no longer match.
    if (m_pressed && (image.isNull() || image.size() != m_image.size()))
        cancelPress();
    const bool resized = image.size() != m_image.size();
    m_image = std::move(image);
    m_note = note;
    m_live = live;
    if (resized)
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

std::optional<PixelPoint> ScreenImageView::nearestPixel(QPoint point) const {
    if (m_image.isNull())
        return std::nullopt;
    return imagePixelClamped({point.x(), point.y()}, imageSize(), pixelSize(size()));
}

QSize ScreenImageView::sizeHint() const {
    return m_image.isNull() ? QSize(320, 240) : m_image.size();
}

void ScreenImageView::paintEvent(QPaintEvent*) {
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().dark());
        if (m_image.isNull()) {
            painter.setPen(palette().brightText().color());
            painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                             m_note);
        } else {
            const PixelRect shown = fittedImageRect(imageSize(), pixelSize(size()));
            // Drawn scaled straight from the frame's own pixels: no scaled
            // copy is made per frame.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !m_live);
            painter.drawImage(QRect(shown.left, shown.top, shown.width, shown.height), m_image);
        }
    }
    emit painted();
}

bool ScreenImageView::event(QEvent* event) {
    // A modal window (a file dialog, a message box) takes the pointer from
    // under a press: its release never comes here.
    if (event->type() == QEvent::WindowBlocked)
        cancelPress();
    return QWidget::event(event);
}

void ScreenImageView::press(QMouseEvent& event) {
    const auto pixel = pixelAt(viewPixel(event.position()));
    // Over the bars beside the image nothing is pressed.
    if (!pixel)
        return;
    if (m_pressed)
        cancelPress();
    m_pressed = true;
    if (!m_events)
        return;
    const PixelRect shown = fittedImageRect(imageSize(), pixelSize(size()));
    m_events->pointerPressed(*pixel, imageSize(), double(m_image.width()) / shown.width, now());
}

void ScreenImageView::cancelPress() {
    if (!std::exchange(m_pressed, false))
        return;
    if (m_events)
        m_events->pointerCancelled();
}

void ScreenImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    press(*event);
}

// Qt gives the second press of a double click as this event alone: to the
// core it is a press like any other, which tells the two apart itself.
void ScreenImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    press(*event);
}

void ScreenImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = viewPixel(event->position());
    emit pointed(pixelAt(point));
    if (!m_pressed)
        return;
    // The button came up where this window did not see it.
    if (!(event->buttons() & Qt::LeftButton))
        return cancelPress();
    if (const auto pixel = nearestPixel(point); pixel && m_events)
        m_events->pointerMoved(*pixel, now());
}

void ScreenImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (const auto pixel = nearestPixel(viewPixel(event->position())); pixel && m_events)
        m_events->pointerReleased(*pixel, now());
}

void ScreenImageView::wheelEvent(QWheelEvent* event) {
    const auto pixel = pixelAt(viewPixel(event->position()));
    if (!pixel)
        return event->ignore();
    event->accept();
    m_wheelAngle += event->angleDelta().y();
    const int steps = m_wheelAngle / kNotchAngle;
    if (steps == 0)
        return;
    m_wheelAngle -= steps * kNotchAngle;
    if (m_events)
        m_events->wheelTurned(steps, *pixel, imageSize(), now());
}

void ScreenImageView::leaveEvent(QEvent* event) {
    emit pointed(std::nullopt);
    QWidget::leaveEvent(event);
}

void ScreenImageView::hideEvent(QHideEvent* event) {
    cancelPress();
    QWidget::hideEvent(event);
}

} // namespace tapdeck::qt
