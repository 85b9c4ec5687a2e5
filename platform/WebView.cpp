#include "platform/WebView.h"

#include "platform/ControlRegistry.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace platform {

namespace {

// The browser engine's view, filling the pane.
class EngineWebView final : public WebView {
public:
    explicit EngineWebView(QWidget* parent) : WebView(parent), m_view(new QWebEngineView(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        setFocusProxy(m_view);
        connect(m_view, &QWebEngineView::loadFinished, this, &WebView::loadFinished);
    }

    void navigate(const QUrl& url) override { m_view->load(url); }

private:
    QWebEngineView* m_view; // owned by this widget
};

} // namespace

void registerWebViewControl(const QString& classId) {
    registerControlClass(classId, [](QWidget* parent) -> QWidget* {
        auto* view = new EngineWebView(parent);
        view->setFocusPolicy(Qt::StrongFocus);
        return view;
    });
}

bool navigateWebView(QWidget* control, const QString& url) {
    auto* view = qobject_cast<WebView*>(control);
    if (!view)
        return false;
    view->navigate(QUrl(url));
    return true;
}

} // namespace platform
