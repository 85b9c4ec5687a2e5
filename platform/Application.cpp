#include "platform/Application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>
#include <unistd.h>

namespace platform {

namespace {
Application* g_current = nullptr;
}

Application::Application() {
    g_current = this;
}

Application::~Application() {
    if (g_current == this)
        g_current = nullptr;
}

Application* Application::current() {
    return g_current;
}

QPointer<QWidget>& Application::mainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}

QWidget* Application::mainWindow() {
    return mainWindowSlot().data();
}
void Application::setMainWindow(QWidget* window) {
    mainWindowSlot() = window;
}

void Application::SetRegistryKey(const QString& key) {
    QCoreApplication::setOrganizationName(key);
}

QString applicationTitle() {
    // argv[0] rather than /proc/self/exe, so a link under another name counts too.
    const QStringList arguments = QCoreApplication::arguments();
    const QString program =
        arguments.isEmpty() ? QCoreApplication::applicationFilePath() : arguments.front();
    return QFileInfo(program).completeBaseName();
}

void prepareToolkit() {
    // The web panes share GL contexts with the widgets; this must precede
    // QApplication.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser engine refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace platform
