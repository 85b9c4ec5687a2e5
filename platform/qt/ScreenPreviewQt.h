#pragma once
// The screen window on Linux: a window of its own beside the main window,
// owned by it, with a row of controls over a captured or live screen and a
// status line under it (the pointer's image pixel, the selected count, the
// frame rate, the last notice). What the user does there goes to the core's
// ScreenEvents as it happens, also while another action waits for adb.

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
class ScreenEvents;
}

namespace tapdeck::qt {

class ScreenControlRow;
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

    // Where the window's controls, pointer and frames report from now on.
    void bind(ScreenEvents& events);

    void show(TextView imageFile, TextView title) override;
    void showFrame(const LiveFrame& frame, TextView title) override;
    // The size of the image or frame shown; empty while none is.
    [[nodiscard]] PixelSize imageSize() const override;
    [[nodiscard]] bool isOpen() const override;
    void close() override;
    void tell(TextView notice) override;
    void setSelectedCount(std::size_t count) override;
    void setLive(bool live) override;
    void setLiveStatus(TextView status) override;
    void setMacroState(bool recording, bool playing) override;
    [[nodiscard]] Text roundsText() const override;
    [[nodiscard]] std::optional<Text> chooseMacroToSave(TextView folder,
                                                        TextView suggestedName) override;
    [[nodiscard]] std::optional<Text> chooseMacroToOpen(TextView folder) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Esc anywhere in the window stops the macro; true when key was that.
    bool stopOnEscape(const QKeyEvent& key);
    // Tells the core when the window came on or left the screen.
    void noteOnScreen();
    // frameShown for every frame handed over and not yet acknowledged, from
    // the event loop: never inside showFrame.
    void acknowledgeFrames();
    void showStatus();
    // The status line's height at that window width: enough for the longest
    // text it shows at this image and count, so that the image stays put as
    // the text changes.
    [[nodiscard]] int statusHeight(int width) const;
    void placeChildren();
    // Sizes the window to the image's aspect, and puts it beside the owner
    // when besideOwner (else it stays where it is, unless it would then leave
    // the screen).
    void fitToImage(bool besideOwner);

    QWidget* m_owner;
    ScreenControlRow* m_row;
    ScreenImageView* m_view;
    QLabel* m_status;
    // Measures texts the status line may take, without showing them.
    std::unique_ptr<QLabel> m_measure;
    ScreenEvents* m_events = nullptr;
    std::optional<PixelPoint> m_pixel;
    std::size_t m_selectedCount = 0;
    Text m_liveStatus;
    Text m_notice;
    bool m_recording = false;
    // What the core was last told by onScreenChanged.
    bool m_onScreen = false;
    // Frames handed over whose frameShown is still due.
    int m_framesUnacknowledged = 0;
};

} // namespace tapdeck::qt
