// Widget tests need one QApplication for the whole run, set up as the
// program sets up its own.
//
// Run as "tapdeck_tests --run-tool-in FOLDER", it only runs the adb in
// FOLDER with the backend's runner, as a program that a test can end from
// outside while the tool runs.

#include "platform/qt/ToolRunnerQt.h"

#include <QApplication>
#include <filesystem>
#include <gtest/gtest.h>
#include <string_view>

namespace {
int runToolIn(const char* folder) {
    std::filesystem::current_path(folder);
    const tapdeck::AdbCommand version{{u"version"}, false};
    return tapdeck::qt::ToolRunnerQt().run(version, std::chrono::minutes(1)).exitCode;
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--run-tool-in")
        return runToolIn(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web panes share GL contexts with the widgets, as in the program.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The icon lives in the backend's static library.
    Q_INIT_RESOURCE(resources);
    return RUN_ALL_TESTS();
}
