#include "platform/qt/BannerPaneQt.h"

#include "platform/qt/QtText.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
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
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// Esc in a pane ends the dialog as it does everywhere else in it: the engine
// would otherwise take the key for itself.
class EscapeToDialog final : public QObject {
public:
    explicit EscapeToDialog(QWidget* pane) : QObject(pane), m_pane(pane) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
        } else if (event->type() == QEvent::KeyPress &&
                   !static_cast<QWidget*>(watched)->isWindow()) {
            // A window of the pane's own, such as its right-click menu,
            // keeps Esc for closing itself.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                QMetaObject::invokeMethod(m_pane->window(), "reject", Qt::QueuedConnection);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_pane;
};

// Where the blank page stands: never a page of the maker's.
QUrl blankUrl() {
    return QUrl(QStringLiteral("about:blank"));
}

} // namespace

BannerPaneQt::BannerPaneQt(QWidget* parent) : QWidget(parent), m_view(new QWebEngineView(this)) {
    auto* page = new QuietPage(m_view);
    m_view->setPage(page);
    connect(page->profile(), &QWebEngineProfile::downloadRequested, page,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    auto* escape = new EscapeToDialog(this);
    m_view->installEventFilter(escape);
    for (QWidget* child : m_view->findChildren<QWidget*>())
        child->installEventFilter(escape);
    setFocusPolicy(Qt::StrongFocus);
    // A page that failed, or came with an error status, leaves the pane
    // blank and white like the dialog instead of the engine's error page
    // (cut off, with scroll bars, in a pane this small).
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.url() == blankUrl())
            return;
        const bool failed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
        const bool errorStatus =
            info.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
            info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
            (info.errorCode() < 200 || info.errorCode() >= 400);
        if (failed || errorStatus)
            m_view->setHtml(QStringLiteral("<html><body style='background:#fff'></body></html>"),
                            blankUrl());
    });
    connect(m_view, &QWebEngineView::loadFinished, this, &BannerPaneQt::loadFinished);
}

void BannerPaneQt::navigate(TextView url) {
    m_view->load(QUrl(toQString(url)));
}

} // namespace tapdeck::qt
