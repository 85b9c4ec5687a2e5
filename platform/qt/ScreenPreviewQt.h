#pragma once
// The screen preview on Linux: a window of its own beside the main window,
// owned by it, showing a captured screen decoded by Qt's image reader, with
// the pointer's image pixel in a line under it. Clicks go to the main dialog.

#include "core/ports/ScreenPreview.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

namespace tapdeck {
class MainDialog;
}

namespace tapdeck::qt {

class ScreenImageView;

// The image in file, or a null image and the reason in note.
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

    // A click over the image fills the dialog's X and Y; a double click taps.
    void bind(MainDialog& dialog);

    void show(TextView imageFile, TextView title) override;

    [[nodiscard]] ScreenImageView& imageView() const { return *m_view; }
    [[nodiscard]] QString pointerText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openBesideOwner();

    QWidget* m_owner;
    ScreenImageView* m_view;
    QLabel* m_pointerLine;
};

} // namespace tapdeck::qt
