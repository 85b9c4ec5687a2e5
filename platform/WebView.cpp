#include "platform/WebView.h"

#include "platform/ControlRegistry.h"

#include <QUrl>
#include <QWebEngineView>

namespace platform {

void registerWebViewControl(const QString& classId) {
    registerControlClass(classId, [](QWidget* parent) -> QWidget* {
        auto* view = new QWebEngineView(parent);
        view->setFocusPolicy(Qt::StrongFocus);
        return view;
    });
}

bool navigateWebView(QWidget* control, const QString& url) {
    auto* view = qobject_cast<QWebEngineView*>(control);
    if (!view)
        return false;
    view->load(QUrl(url));
    return true;
}

} // namespace platform
