#pragma once
// The screen preview on Linux: a window of its own beside the main window,
// owned by it, showing a captured screen decoded by Qt's image reader, with
// a status line under it (the pointer's image pixel, the selected count, the
// last notice). Clicks go to the main dialog, also while it waits for adb.

#include "core/ports/ScreenPreview.h"
#include "core/preview/PreviewGeometry.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>

class QLabel;

namespace tapdeck {
class MainDialog;
}

namespace tapdeck::qt {

class ScreenImageView;

// The image in file, or a null image and, in note, what to show instead.
struct DecodedImage {
    QImage image;
    QString note;
};
[[nodiscard]] DecodedImage decodeScreenImage(TextView file);

class ScreenPreviewQt final : public QWidget, public ScreenPreview {
    Q_OBJECT
public:
    // owner: the main window, beside which the preview opens.
    explicit ScreenPreviewQt(QWidget* owner);
    ~ScreenPreviewQt() override;

    // A click over the image fills the dialog's X and Y; a double click taps.
    void bind(MainDialog& dialog);

    void show(TextView imageFile, TextView title) override;
    [[nodiscard]] bool isOpen() const override;
    void close() override;
    void tell(TextView notice) override;
    void setSelectedCount(std::size_t count) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showStatus();
    // The status line's height at that window width: enough for the longest
    // text it shows at this image and count, so that the image stays put as
    // the text changes.
    [[nodiscard]] int statusHeight(int width) const;
    void placeChildren();
    // Sizes the window to the image's aspect and puts it beside the owner.
    void fitBesideOwner();

    QWidget* m_owner;
    ScreenImageView* m_view;
    QLabel* m_status;
    // Measures texts the status line may take, without showing them.
    std::unique_ptr<QLabel> m_measure;
    std::optional<PixelPoint> m_pixel;
    std::size_t m_selectedCount = 0;
    Text m_notice;
};

} // namespace tapdeck::qt
