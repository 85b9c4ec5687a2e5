#include "online/WebBrowser2.h"

#include "platform/ControlRegistry.h"
#include "platform/DialogTemplate.h"
#include "platform/WebView.h"
#include "res/Resources.h"

#include <QWidget>

const QString& CWebBrowser2::clsid() {
    static const QString id = QString::fromLatin1(res::kWebBrowserClassId);
    return id;
}

void CWebBrowser2::registerControlClass() {
    platform::registerWebViewControl(clsid());
}

bool CWebBrowser2::Create(const QString& windowName, unsigned style, const QRect& rect,
                          QWidget* parent, int /*id*/) {
    QWidget* control = platform::createRegisteredControl(clsid(), parent);
    if (!control)
        return false;
    control->setWindowTitle(windowName);
    if (!(style & platform::kTabStop))
        control->setFocusPolicy(Qt::NoFocus);
    control->setGeometry(rect);
    control->show();
    m_control = control;
    return true;
}

void CWebBrowser2::Navigate2(const QVariant* URL, const QVariant* /*Flags*/,
                             const QVariant* /*TargetFrameName*/, const QVariant* /*PostData*/,
                             const QVariant* /*Headers*/) {
    if (!m_control || !URL)
        return;
    platform::navigateWebView(m_control, URL->toString());
}
