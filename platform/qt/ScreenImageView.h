#pragma once
// The screen inside the screen window: the image scaled to fit with its
// aspect kept, and what the pointer does over it, in the image's own pixels.
// What a press, drag or wheel turn means is the core's to decide; the view
// only hands them on as they happen.

#include "core/preview/PreviewGeometry.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace tapdeck {
class ScreenEvents;
}

namespace tapdeck::qt {

[[nodiscard]] inline PixelSize pixelSize(QSize size) {
    return {size.width(), size.height()};
}

class ScreenImageView final : public QWidget {
    Q_OBJECT
public:
    explicit ScreenImageView(QWidget* parent = nullptr);

    // Where presses, drags and the wheel go from now on.
    void setEvents(ScreenEvents& events) { m_events = &events; }

    // Shows image, or note in its place while image is null. A live frame is
    // drawn without smoothing: a new one comes many times a second.
    void setImage(QImage image, const QString& note = {}, bool live = false);
    [[nodiscard]] const QImage& image() const { return m_image; }
    [[nodiscard]] const QString& note() const { return m_note; }
    [[nodiscard]] PixelSize imageSize() const;
    // The image pixel under a point of the view; nullopt off the image.
    [[nodiscard]] std::optional<PixelPoint> pixelAt(QPoint point) const;

    // Ends a press that will see no release: pointerCancelled once.
    void cancelPress();

    [[nodiscard]] QSize sizeHint() const override;

signals:
    // The pointer moved over the view; nullopt off the image.
    void pointed(std::optional<tapdeck::PixelPoint> pixel);
    // The view has just been painted.
    void painted();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void press(QMouseEvent& event);
    // The image pixel nearest a view point, for a drag that left the image.
    [[nodiscard]] std::optional<PixelPoint> nearestPixel(QPoint point) const;

    ScreenEvents* m_events = nullptr;
    QImage m_image;
    QString m_note;
    bool m_live = false;
    // The left button went down over the image and has not come up.
    bool m_pressed = false;
    // The wheel's turn not yet a whole notch (high-resolution wheels and
    // touchpads send fractions of one).
    int m_wheelAngle = 0;
};

} // namespace tapdeck::qt
