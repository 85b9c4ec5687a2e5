// The program's entry: the toolkit comes up, then the application object
// (built during static initialisation) runs.

#include "platform/Application.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    platform::prepareToolkit();
    QApplication toolkit(argc, argv);
    platform::Application* app = platform::Application::current();
    if (!app)
        return 1;
    // InitInstance runs the whole program; its false means "end now".
    return app->InitInstance() ? toolkit.exec() : 0;
}
