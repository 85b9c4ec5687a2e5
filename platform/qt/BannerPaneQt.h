#pragma once
// A banner pane: the browser engine's view, told once which page to show.
// The pages are advertisements: they never open a dialog, a window or a
// download over the program.

#include "core/ports/BannerPane.h"

#include <QWidget>

class QWebEngineView;

namespace tapdeck::qt {

class BannerPaneQt final : public QWidget, public BannerPane {
    Q_OBJECT
public:
    explicit BannerPaneQt(QWidget* parent);

    void navigate(TextView url) override;
    [[nodiscard]] QWebEngineView* view() const { return m_view; }

signals:
    // Loading the page asked for has ended; ok is false when it failed.
    void loadFinished(bool ok);

private:
    QWebEngineView* m_view; // owned by this widget
};

} // namespace tapdeck::qt
