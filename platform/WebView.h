#pragma once
// The embedded web view behind the banner panes.

#include <QString>
#include <QUrl>
#include <QWidget>

namespace platform {

// A control that shows the page at an address. The page loads by itself;
// navigate() does not wait for it.
class WebView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void navigate(const QUrl& url) = 0;

signals:
    // Loading the page asked for has ended; ok is false when it failed.
    void loadFinished(bool ok);
};

// Makes dialogs create a browser-engine web view for the given class id.
void registerWebViewControl(const QString& classId);

// Tells a web view control to show the page at url; false when the control
// is not a web view.
bool navigateWebView(QWidget* control, const QString& url);

} // namespace platform
