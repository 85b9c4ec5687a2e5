// The Linux program: the toolkit comes up, the core's main dialog is wired to
// the Qt backend, and the program ends when the dialog's modal run does.

#include "core/adb/AdbRequestRunner.h"
#include "core/adb/ChannelDeviceWatch.h"
#include "core/adb/ServerAddress.h"
#include "core/dialogs/Strings.h"
#include "core/text/NarrowEncoding.h"
#include "core/ui/ApplicationTitle.h"
#include "core/ui/MainDialog.h"
#include "core/ui/ScreenSession.h"
#include "platform/posix/FileStorePosix.h"
#include "platform/posix/HttpClientCurl.h"
#include "platform/posix/ServerSocketsPosix.h"
#include "platform/posix/ToolRunnerPosix.h"
#include "platform/qt/BannerPaneQt.h"
#include "platform/qt/BrowserEngine.h"
#include "platform/qt/ClipboardQt.h"
#include "platform/qt/KoreanUi.h"
#include "platform/qt/MainWindowQt.h"
#include "platform/qt/MessageBoxQt.h"
#include "platform/qt/NotePaneQt.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ScreenPreviewQt.h"
#include "platform/qt/ToolRunnerQt.h"
#include "platform/qt/WindowPostQt.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    using namespace tapdeck;
    // The web panes share GL contexts with the widgets; this must precede
    // the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qt::useKoreanForBrowserEngine();
    QApplication toolkit(argc, argv);
    Q_INIT_RESOURCE(resources);
    qt::loadKoreanTranslations(toolkit);

    // argv[0] rather than the resolved file, so a link under another name
    // names itself too.
    const QString title =
        qt::toQString(applicationTitle(qt::toText(QString::fromLocal8Bit(argv[0]))));
    const QIcon icon(QStringLiteral(":/res/tapdeck.png"));

    // As root, unless the user turned the engine's sandbox off, the panes
    // show a note instead: the engine would end the whole program.
    qt::WebPaneFactory makePane = [](QWidget* parent) -> QWidget* {
        return new qt::BannerPaneQt(parent);
    };
    if (!qt::browserEngineMayStart())
        makePane = [](QWidget* parent) -> QWidget* {
            return new qt::NotePaneQt(strings::kBannersOffAsRoot, parent);
        };
    qt::MainWindowQt window(icon, std::move(makePane));
    qt::MessageBoxQt messages(title);
    messages.setOwner(&window);
    qt::ClipboardQt clipboard;
    posix::FileStorePosix files;
    // adb's server as adb itself is told to find it; requests go to it
    // straight when its version is the found adb's, else adb runs.
    const AdbServerAddress adbServer = adbServerFromEnvironment();
    qt::ToolRunnerQt processes;
    posix::ToolFilesPosix toolFiles;
    posix::ServerSocketsPosix sockets;
    qt::WindowWaitQt channelWait;
    AdbRequestRunner runner({.commands = processes,
                             .toolFiles = toolFiles,
                             .sockets = sockets,
                             .files = files,
                             .wait = channelWait,
                             .server = adbServer});
    posix::HttpClientCurl http(title.toStdString());
    const Utf8Encoding encoding;
    qt::ScreenPreviewQt preview(&window);
    // After a listing over the channel the list follows the server's.
    qt::WindowPostQt windowPost;
    ChannelDeviceWatch deviceWatch(runner,
                                   {.sockets = sockets, .window = windowPost, .server = adbServer});

    MainDialogSettings settings;
    settings.lineEnd = Text(qt::kClipboardLineEnd);
    settings.title = qt::toText(title);
    settings.adbServer = adbServer;
    MainDialog dialog({.window = window,
                       .windowMenu = window,
                       .runner = runner,
                       .clipboard = clipboard,
                       .messages = messages,
                       .http = http,
                       .upperBanner = window.upperBanner(),
                       .lowerBanner = window.lowerBanner(),
                       .encoding = encoding,
                       .files = files,
                       .preview = preview,
                       .deviceWatch = deviceWatch},
                      settings);
    // The screen window's own side: the live screen, gestures, macros.
    ScreenSession screen(
        {.dialog = dialog,
         .preview = preview,
         .runner = runner,
         .window = windowPost,
         .files = files,
         .messages = messages},
        {.doubleClickInterval = std::chrono::milliseconds(QApplication::doubleClickInterval())});
    window.bind(dialog);
    preview.bind(screen);
    deviceWatch.deliverTo([&dialog](std::string list) { dialog.devicesTracked(std::move(list)); });
    dialog.initialize();
    window.runModal();
    // The copied serial outlives the program, as it does on Windows.
    qt::keepClipboardAfterExit();
    return 0;
}
