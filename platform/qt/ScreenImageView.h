#pragma once
// The captured screen inside the preview window: the image scaled to fit with
// its aspect kept, and the image pixel under the pointer as the user moves,
// clicks or double-clicks over it.

#include "core/preview/PreviewGeometry.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace tapdeck::qt {

[[nodiscard]] inline PixelSize pixelSize(QSize size) {
    return {size.width(), size.height()};
}

class ScreenImageView final : public QWidget {
    Q_OBJECT
public:
    explicit ScreenImageView(QWidget* parent = nullptr);

    // Shows image, or note in its place while image is null.
    void setImage(QImage image, const QString& note = {});
    [[nodiscard]] const QImage& image() const { return m_image; }
    [[nodiscard]] const QString& note() const { return m_note; }
    [[nodiscard]] PixelSize imageSize() const;
    // The image pixel under a point of the view; nullopt off the image.
    [[nodiscard]] std::optional<PixelPoint> pixelAt(QPoint point) const;

    [[nodiscard]] QSize sizeHint() const override;

signals:
    // The pointer moved over the view; nullopt off the image.
    void pointed(std::optional<tapdeck::PixelPoint> pixel);
    void clicked(tapdeck::PixelPoint pixel);
    void doubleClicked(tapdeck::PixelPoint pixel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage m_image;
    QString m_note;
};

} // namespace tapdeck::qt
