#pragma once
// What the in-process benchmarks share: the toolkit, a dialog built the way
// the tests build theirs, timing, and medians.

#include "core/adb/AdbProcessRunner.h"
#include "core/adb/AdbRequestRunner.h"
#include "core/text/NarrowEncoding.h"
#include "core/ui/MainDialog.h"
#include "platform/posix/FileStorePosix.h"
#include "platform/posix/ServerSocketsPosix.h"
#include "platform/posix/ToolRunnerPosix.h"
#include "platform/qt/ClipboardQt.h"
#include "platform/qt/MainWindowQt.h"
#include "platform/qt/ToolRunnerQt.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The QApplication for the whole run, offscreen unless QT_QPA_PLATFORM says
// otherwise, set up as the program's own entry sets it up.
class Toolkit {
public:
    Toolkit(int& argc, char** argv);

private:
    std::unique_ptr<QApplication> m_app;
};

// How the dialog's requests reach adb's server.
enum class Route {
    Processes, // an adb client process a request, as before the channel
    Channel,   // the program's own: straight to the server when it can
};

// The main dialog with the program's own window, runner and clipboard,
// blank panes in place of the browser and a web host that is never
// contacted; initialised and shown, as a user has it. Messages are collected
// instead of shown, so none can stop a run.
class BenchDialog {
public:
    explicit BenchDialog(Route route = Route::Channel);

    [[nodiscard]] tapdeck::MainDialog& dialog() { return m_dialog; }
    [[nodiscard]] tapdeck::qt::MainWindowQt& window() { return m_window; }
    [[nodiscard]] const std::vector<tapdeck::Text>& messages() const { return m_messages.shown; }
    // Whether the last requests went to adb's server straight: a dialog
    // made before the simulator set its server's port talks to another.
    [[nodiscard]] bool channelInUse() const { return m_channelRunner.channelInUse(); }
    // The runner the dialog uses, for work off the window's thread.
    [[nodiscard]] tapdeck::ToolRunner& runner() { return m_runner; }

private:
    struct CollectedMessages final : tapdeck::MessageBox {
        std::vector<tapdeck::Text> shown;
        void show(tapdeck::TextView text, tapdeck::MessageIcon) override {
            shown.emplace_back(text);
        }
    };
    struct NoHttp final : tapdeck::HttpClient {
        tapdeck::HttpResult post(const tapdeck::HttpPost&,
                                 const tapdeck::HttpReplyHandler&) override {
            return {};
        }
    };

    tapdeck::qt::MainWindowQt m_window;
    CollectedMessages m_messages;
    tapdeck::qt::ClipboardQt m_clipboard;
    tapdeck::qt::ToolRunnerQt m_processes;
    tapdeck::AdbProcessRunner m_processRunner{m_processes};
    tapdeck::posix::ToolFilesPosix m_toolFiles;
    tapdeck::posix::ServerSocketsPosix m_sockets;
    tapdeck::qt::WindowWaitQt m_wait;
    tapdeck::AdbRequestRunner m_channelRunner;
    tapdeck::ToolRunner& m_runner;
    NoHttp m_http;
    // The preview a capture opens is timed by its own benchmark; here a
    // capture is the dialog's runs and files alone.
    struct NoPreview final : tapdeck::ScreenPreview {
        void show(tapdeck::TextView, tapdeck::TextView) override {}
        void showFrame(const tapdeck::LiveFrame&, tapdeck::TextView) override {}
        [[nodiscard]] tapdeck::PixelSize imageSize() const override { return {}; }
        [[nodiscard]] bool isOpen() const override { return false; }
        void close() override {}
        void tell(tapdeck::TextView) override {}
        void setSelectedCount(std::size_t) override {}
        void setLive(bool) override {}
        void setLiveStatus(tapdeck::TextView) override {}
        void setMacroState(bool, bool) override {}
        [[nodiscard]] tapdeck::Text roundsText() const override { return {}; }
        [[nodiscard]] std::optional<tapdeck::Text> chooseMacroToSave(tapdeck::TextView,
                                                                     tapdeck::TextView) override {
            return std::nullopt;
        }
        [[nodiscard]] std::optional<tapdeck::Text> chooseMacroToOpen(tapdeck::TextView) override {
            return std::nullopt;
        }
    };
    NoPreview m_preview;
    tapdeck::Utf8Encoding m_encoding;
    tapdeck::posix::FileStorePosix m_files;
    // The list changes at refreshes only: what is timed is the actions
    // alone, with no list from the server coming in between.
    tapdeck::NoDeviceWatch m_deviceWatch;
    tapdeck::MainDialog m_dialog;
};

// Selects the first count entries of the dialog's list that are among
// serials; true when the dialog has exactly those selected.
bool selectInstances(BenchDialog& dlg, const QStringList& serials, int count);

// Makes work the current folder with adb.exe in it (a link to the adb on
// PATH), as users keep the program beside their adb.exe; false when there
// is no adb or the folder cannot be made.
bool enterWorkingFolder(QTemporaryDir& work);

// This process's resident memory now, in kB.
[[nodiscard]] long residentKb();
// The most this process has had resident so far.
[[nodiscard]] long peakResidentKb();

// Handles what a call left queued (layout, painting) until nothing is left,
// so that it is counted with that call and not with the next one.
void settle();

// CPU time this thread has used so far, in milliseconds: what the program
// itself spends, without the children it waits for or the time it waits.
[[nodiscard]] double threadCpuMs();

struct Timing {
    double wallMs = 0.0;
    double cpuMs = 0.0; // this thread's only
};

// Wall and thread CPU time of one call.
template <typename Action> Timing timeOf(Action&& action) {
    const double cpuStart = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    action();
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            threadCpuMs() - cpuStart};
}

[[nodiscard]] double medianOf(std::vector<double> values);

class Samples {
public:
    void add(double value) { m_values.push_back(value); }
    [[nodiscard]] std::size_t size() const { return m_values.size(); }
    [[nodiscard]] const std::vector<double>& values() const { return m_values; }
    [[nodiscard]] double median() const { return medianOf(m_values); }
    [[nodiscard]] double mean() const;

private:
    std::vector<double> m_values;
};

// Runs the program at path with argv and this process's environment, its
// standard output on outputFile when one is named, waits for it, and returns
// its exit status (-1 when it did not start or end): an adb command run bare,
// with nothing of the program's around it.
int spawnAndWait(const std::string& path, std::vector<std::string> argv,
                 const char* outputFile = nullptr);

// "met" or "MISSED", for the summary lines.
[[nodiscard]] const char* verdict(bool met);

} // namespace bench
