#pragma once
// The application object: one global instance, built before main, whose
// InitInstance the entry code calls once the toolkit is up.

#include <QPointer>
#include <QString>

class QWidget;

namespace platform {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the program; false means "no message loop of our own follows".
    virtual bool InitInstance() { return true; }

    // The one application object, or nullptr before it is built.
    [[nodiscard]] static Application* current();
    // The window that owns the program's message boxes.
    [[nodiscard]] static QWidget* mainWindow();
    static void setMainWindow(QWidget* window);

    // Where the program's settings would live; it stores none.
    void SetRegistryKey(const QString& key);

private:
    static QPointer<QWidget>& mainWindowSlot();
};

// The executable's file name without its extension: the caption of every
// message box, so a renamed copy names itself.
[[nodiscard]] QString applicationTitle();

// Toolkit set-up that must happen before the QApplication exists.
void prepareToolkit();

} // namespace platform
