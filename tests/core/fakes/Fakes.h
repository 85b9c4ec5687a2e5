#pragma once
// Recording fakes of the core's ports. Every fake writes each call it gets
// into one shared event log, so a test can check the order of calls across
// ports as well as what each port was told.

#include "core/adb/AdbCommand.h"
#include "core/ports/BannerPane.h"
#include "core/ports/Clipboard.h"
#include "core/ports/FileStore.h"
#include "core/ports/HttpClient.h"
#include "core/ports/MainWindow.h"
#include "core/ports/MessageBox.h"
#include "core/ports/ToolRunner.h"
#include "core/ports/WindowMenu.h"
#include "core/text/Text.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tapdeck::fakes {

// One entry per call, "port: what", in the order of the calls.
using EventLog = std::vector<std::string>;

// Text as the log writes it (UTF-8).
[[nodiscard]] std::string narrow(TextView text);

// "window: version 1.0.0", "window: devices a | b", "window: devices (none)",
// "window: read x", "window: read y", "window: focus 1006", "window: about",
// "window: close".
class FakeMainWindow final : public MainWindow {
public:
    explicit FakeMainWindow(EventLog& log) : m_log(&log) {}

    void setVersionText(TextView text) override;
    void setDevices(std::vector<Text> serials) override;
    [[nodiscard]] std::optional<Text> selectedDevice() const override;
    [[nodiscard]] Text tapXText() const override;
    [[nodiscard]] Text tapYText() const override;
    void focusControl(int id) override;
    void runAboutBox(TextView toolLine) override;
    void close() override;

    // What the user does: show serial as the list's only entry and pick it.
    void pick(Text serial);

    Text versionText;
    std::vector<Text> devices;
    std::optional<std::size_t> chosen;
    // As the user typed them; the fields start with a 0 each.
    Text aboutToolLine;
    Text tapX = u"0";
    Text tapY = u"0";

private:
    EventLog* m_log;
};

// "menu: separator", "menu: item 0x0010 <text>".
class FakeWindowMenu final : public WindowMenu {
public:
    explicit FakeWindowMenu(EventLog& log) : m_log(&log) {}

    void appendSeparator() override;
    void appendItem(unsigned command, TextView text) override;

    std::vector<std::pair<unsigned, Text>> items;

private:
    EventLog* m_log;
};

// How one run of the tool goes.
struct ScriptedRun {
    RunResult result{RunOutcome::Finished, 0, {}};
    // Called while the tool "runs", before the result is handed back: writes
    // a file as adb would, or calls the dialog as a user or a timer would
    // meanwhile.
    std::function<void()> during = {};
};

// "runner: -s serial shell input tap 100 200", "runner: devices" (the
// arguments joined by blanks, unquoted).
class FakeToolRunner final : public ToolRunner {
public:
    explicit FakeToolRunner(EventLog& log) : m_log(&log) {}

    RunResult run(const AdbCommand& command, std::chrono::milliseconds timeLimit) override;

    // The next runs, in order; a run beyond the script finishes with code 0.
    std::deque<ScriptedRun> script;
    std::vector<AdbCommand> commands;
    std::vector<std::chrono::milliseconds> timeLimits;

private:
    EventLog* m_log;
};

// "clipboard: open", "clipboard: open refused", "clipboard: empty",
// "clipboard: set N bytes", "clipboard: set refused", "clipboard: close".
class FakeClipboard final : public Clipboard {
public:
    explicit FakeClipboard(EventLog& log) : m_log(&log) {}

    bool open() override;
    void empty() override;
    bool setText(const std::string& block) override;
    void close() override;

    bool refuseOpen = false;
    bool refuseText = false;
    // What another program put there before.
    std::string content = "earlier content";
    bool isOpen = false;

private:
    EventLog* m_log;
};

struct ShownMessage {
    Text text;
    MessageIcon icon;
};

// "message: <text>".
class FakeMessageBox final : public MessageBox {
public:
    explicit FakeMessageBox(EventLog& log) : m_log(&log) {}

    void show(TextView text, MessageIcon icon) override;

    std::vector<ShownMessage> shown;
    // Called while the box is up.
    std::function<void()> whileShown;

private:
    EventLog* m_log;
    bool m_showing = false;
};

// What the web host answers.
struct ScriptedReply {
    int status = 200;              // 0: no status line comes and the transfer fails
    std::vector<std::string> body; // handed over piece by piece
    // Repeats the body's pieces until the handler stops the transfer.
    bool endless = false;
    // How a transfer that the handler lets run ends.
    HttpOutcome outcome = HttpOutcome::Completed;
};

// "http: POST host:port/path".
class FakeHttpClient final : public HttpClient {
public:
    // An endless reply that no handler stops ends here, as at a backend's
    // time limit, so a handler that never stops fails the test, not the run.
    static constexpr std::size_t kEndlessCap = std::size_t{1} << 24;

    explicit FakeHttpClient(EventLog& log) : m_log(&log) {}

    HttpResult post(const HttpPost& request, const HttpReplyHandler& handler) override;

    ScriptedReply reply;
    // Called after the request is sent, before the reply comes.
    std::function<void()> during;
    std::vector<HttpPost> requests;
    std::size_t bodyBytesHandedOver = 0;

private:
    EventLog* m_log;
};

// "<name>: <url>".
class FakeBannerPane final : public BannerPane {
public:
    FakeBannerPane(EventLog& log, std::string name) : m_log(&log), m_name(std::move(name)) {}

    void navigate(TextView url) override;

    std::vector<Text> urls;

private:
    EventLog* m_log;
    std::string m_name;
};

// "files: <name>", "files: <name> refused"; keeps what it was given.
class FakeFileStore final : public FileStore {
public:
    explicit FakeFileStore(EventLog& log) : m_log(&log) {}

    bool replace(TextView name, std::string_view bytes) override;

    bool refuse = false;
    std::map<std::string, std::string> files;

private:
    EventLog* m_log;
};

} // namespace tapdeck::fakes
