/*
 * A web view fills the pane with no margins. Its page shows no script boxes, opens no new windows
 * and cancels every download. Focus given to the pane goes to the view, and the view's
 * loadFinished is passed on as the pane's own.
 */
#include "platform/qt/WebPane.h"

#include "platform/qt/QtText.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace tapdeck::qt {

namespace {

// A page whose scripts cannot open boxes or windows: an alert() loop would
// otherwise hold the whole program.
class QuietPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    // Confirm and prompt answer as the user cancelling would, so a script sees a refusal at once
    // instead of waiting on a box.
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

WebPane::WebPane(QWidget* parent) : QWidget(parent), m_view(new QWebEngineView(this)) {
    auto* page = new QuietPage(m_view);
    m_view->setPage(page);
    // The page is the connection's context, so the cancelling of downloads ends when the page is
    // destroyed.
    connect(page->profile(), &QWebEngineProfile::downloadRequested, page,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_view, &QWebEngineView::loadFinished, this, &WebPane::loadFinished);
}

void WebPane::navigate(TextView url) {
    m_view->load(QUrl(toQString(url)));
}

} // namespace tapdeck::qt
