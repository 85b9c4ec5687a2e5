#pragma once
// The main dialog's behaviour: its state, the start-up sequence and every
// handler, written once against the ports that each platform provides.

#include "core/adb/AdbRequest.h"
#include "core/adb/DeviceListing.h"
#include "core/adb/ServerAddress.h"
#include "core/online/WebHost.h"
#include "core/ports/BannerPane.h"
#include "core/ports/Clipboard.h"
#include "core/ports/DeviceWatch.h"
#include "core/ports/FileStore.h"
#include "core/ports/HttpClient.h"
#include "core/ports/MainWindow.h"
#include "core/ports/MessageBox.h"
#include "core/ports/ScreenPreview.h"
#include "core/ports/ToolRunner.h"
#include "core/ports/WindowMenu.h"
#include "core/preview/PreviewGeometry.h"
#include "core/text/NarrowEncoding.h"
#include "core/text/Text.h"
#include "core/ui/Action.h"

#include <chrono>
#include <optional>
#include <string>

namespace tapdeck {

// The screen window's own side (core/ui/ScreenSession.h), told of what the
// main dialog changes under it.
class ScreenFollower {
public:
    virtual ~ScreenFollower() = default;
    // The selected instances changed (MainDialog::selection()).
    virtual void selectionChanged() = 0;
    // "화면 보기" opened the window: it goes live.
    virtual void previewOpened() = 0;
    // A capture put its image in the window: it stops being live.
    virtual void captureShown() = 0;
};

struct MainDialogPorts {
    MainWindow& window;
    WindowMenu& windowMenu;
    ToolRunner& runner;
    Clipboard& clipboard;
    MessageBox& messages;
    HttpClient& http;
    BannerPane& upperBanner;
    BannerPane& lowerBanner;
    const NarrowEncoding& encoding;
    FileStore& files;
    ScreenPreview& preview;
    // Told after each listing that ran.
    DeviceWatch& deviceWatch;
};

struct MainDialogSettings {
    WebHostAddresses webHost = WebHostAddresses::fromBuild();
    std::chrono::milliseconds toolTimeLimit = kToolTimeLimit;
    // Between the serials that several selected entries copy: the system's
    // own line end.
    Text lineEnd = u"\r\n";
    // What the preview's title begins with, as every message box's caption.
    Text title = u"Tapdeck";
    // The adb server that adb's messages are about.
    AdbServerAddress adbServer = {};
};

class MainDialog {
public:
    explicit MainDialog(MainDialogPorts ports, MainDialogSettings settings = {});

    // Before the window is first shown: the About item, the version label, the
    // version check with its warning, then the two banner pages.
    void initialize();

    // The user's actions, by the one table of core/ui/Action.h. While one of
    // them waits for adb, any other that arrives by whatever route is
    // dropped; a close is carried out after it, a pick of entries taken.
    void perform(Action action);

    void refreshList(); // "목록 갱신", Enter
    // The user picked list entries. A pick while another handler runs is
    // taken when that handler has returned.
    void selectionChanged();
    // With several entries selected, each acts on all of them at once.
    void copySerial(); // "복사"
    void tap();        // "클릭"
    void capture();    // "캡쳐"
    void exit();       // "종료", the close box, Alt+F4
    // The Esc key in the main window: closes the screen preview while it is
    // open (it never takes the keys, so this is where its Esc lands), else
    // ends the program as exit() does.
    void escape();
    // The user picked a pixel of the screen window (a click, or a double
    // click's place): its coordinates go into the X and Y fields.
    void previewPicked(PixelPoint pixel);
    void showAbout();   // the window menu's About item
    void showPreview(); // the window menu's "화면 보기"

    // adb's server tells of its device list anew ("serial<TAB>state"
    // lines): the list shows it, the entries that stay keep their
    // selection, no box is shown and result.txt is left as the last refresh
    // wrote it. While a handler runs, the newest such list waits for its end.
    void devicesTracked(std::string serverList);

    // The selected serials in list order, as adb lists them; empty while
    // nothing is selected.
    [[nodiscard]] const std::vector<Text>& selection() const { return m_selection; }
    // True while a handler waits for adb: what the screen window sends
    // meanwhile is dropped.
    [[nodiscard]] bool busy() const { return m_busy; }
    // What the preview's title begins with.
    [[nodiscard]] const MainDialogSettings& settings() const { return m_settings; }
    void followWith(ScreenFollower& follower) { m_follower = &follower; }
    // What the user is told of a run that failed; nullopt when it succeeded.
    [[nodiscard]] std::optional<Text> failureText(const RunResult& result) const;

private:
    class BusyScope;

    RunResult run(const AdbRequest& request);
    // One run, or all at once for several.
    std::vector<RunResult> runEach(const std::vector<AdbRequest>& requests);
    void noteServerRestart(const RunResult& result);
    // The serials of the rows the list has selected.
    void takeSelection();
    // One failure as it is, several in one box naming each instance.
    void tellFailures(const std::vector<std::optional<Text>>& failures);
    void copyToClipboard(TextView text);
    // True when an entry is chosen; otherwise the user is told so.
    bool deviceChosenOrTold();
    void tellNotReady(std::vector<NotReadyInstance> notReady, bool noneReady);
    void showTracked(const std::string& serverList);
    // The preview and the screen window's side learn the new selection.
    void selectionShown();

    MainDialogPorts m_ports;
    MainDialogSettings m_settings;
    // The serials the list shows, in its order, as adb listed them.
    std::vector<Text> m_listed;
    std::vector<Text> m_selection;
    // What "화면 보기" shows: the image the last capture showed.
    Text m_previewFile;
    Text m_previewTitle;
    bool m_busy = false;
    bool m_closeRequested = false;
    bool m_selectionPending = false;
    // The newest list adb's server told of while a handler ran.
    std::optional<std::string> m_trackedPending;
    bool m_serverRestartTold = false;
    // The instances in other states that the user was last told of.
    std::vector<NotReadyInstance> m_toldNotReady;
    ScreenFollower* m_follower = nullptr;
};

} // namespace tapdeck
