#pragma once
// The embedded web view behind the banner panes.

#include <QString>

class QWidget;

namespace platform {

// Makes dialogs create a web view for the given control class id.
void registerWebViewControl(const QString& classId);

// Tells a web view control to show the page at url; false when control is
// not a web view.
bool navigateWebView(QWidget* control, const QString& url);

} // namespace platform
