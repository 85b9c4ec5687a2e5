// The screen window at work: live frames of a simulated 1080 x 2400 instance
// against a bare loop of adb exec-out screencap, the window thread's
// event-loop delay while frames stream, resident memory after ten minutes
// of streaming against after one, and a swipe sent to 16 instances against
// one adb shell input swipe process to one.
//   LIVE_BENCH_MINUTES (default 10) sets how long frames stream for the
//   memory figure.

#include "BenchSupport.h"
#include "core/ui/ScreenSession.h"
#include "platform/qt/ScreenPreviewQt.h"
#include "platform/qt/WindowPostQt.h"
#include "support/DeviceSimulator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The screen window as the program has it, counting the frames it is given.
class CountingPreview final : public tapdeck::ScreenPreview {
public:
    explicit CountingPreview(tapdeck::qt::ScreenPreviewQt& window) : m_window(window) {}
    void show(tapdeck::TextView file, tapdeck::TextView title) override {
        m_window.show(file, title);
    }
    void showFrame(const tapdeck::LiveFrame& frame, tapdeck::TextView title) override {
        ++frames;
        m_window.showFrame(frame, title);
    }
    [[nodiscard]] tapdeck::PixelSize imageSize() const override { return m_window.imageSize(); }
    [[nodiscard]] bool isOpen() const override { return m_window.isOpen(); }
    void close() override { m_window.close(); }
    void tell(tapdeck::TextView notice) override {
        notices.emplace_back(notice);
        m_window.tell(notice);
    }
    void setSelectedCount(std::size_t count) override { m_window.setSelectedCount(count); }
    void setLive(bool live) override { m_window.setLive(live); }
    void setLiveStatus(tapdeck::TextView status) override { m_window.setLiveStatus(status); }
    void setMacroState(bool recording, bool playing) override {
        m_window.setMacroState(recording, playing);
    }
    [[nodiscard]] tapdeck::Text roundsText() const override { return m_window.roundsText(); }
    [[nodiscard]] std::optional<tapdeck::Text> chooseMacroToSave(tapdeck::TextView,
                                                                 tapdeck::TextView) override {
        return std::nullopt;
    }
    [[nodiscard]] std::optional<tapdeck::Text> chooseMacroToOpen(tapdeck::TextView) override {
        return std::nullopt;
    }

    long frames = 0;
    std::vector<tapdeck::Text> notices;

private:
    tapdeck::qt::ScreenPreviewQt& m_window;
};

// The runner the session uses, telling when a number of runs has ended.
class CountingRunner final : public tapdeck::ToolRunner {
public:
    explicit CountingRunner(tapdeck::ToolRunner& runner) : m_runner(runner) {}
    tapdeck::RunResult run(const tapdeck::AdbRequest& request,
                           std::chrono::milliseconds limit) override {
        return m_runner.run(request, limit);
    }
    std::vector<tapdeck::RunResult> runAll(std::span<const tapdeck::AdbRequest> requests,
                                           std::chrono::milliseconds limit) override {
        return m_runner.runAll(requests, limit);
    }
    tapdeck::RunResult runHere(const tapdeck::AdbRequest& request,
                               std::chrono::milliseconds limit) override {
        tapdeck::RunResult result = m_runner.runHere(request, limit);
        {
            const std::scoped_lock lock(m_mutex);
            ++m_ended;
            m_failed += result.succeeded() ? 0 : 1;
        }
        m_changed.notify_all();
        return result;
    }
    // Waits until count runs have ended since the last reset (a hang guard
    // of 30 s); false when they did not, or one failed.
    bool waitFor(long count) {
        std::unique_lock lock(m_mutex);
        const bool ended =
            m_changed.wait_for(lock, 30s, [this, count] { return m_ended >= count; });
        return ended && m_failed == 0;
    }
    void reset() {
        const std::scoped_lock lock(m_mutex);
        m_ended = 0;
    }

private:
    tapdeck::ToolRunner& m_runner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_ended = 0;
    long m_failed = 0;
};

// The screen window and its session, as the program wires them, over a
// bench dialog; messages are dropped so that none stops a run.
struct SessionRig {
    explicit SessionRig(bench::BenchDialog& dlg)
        : window(&dlg.window()), preview(window), runner(dlg.runner()),
          session({.dialog = dlg.dialog(),
                   .preview = preview,
                   .runner = runner,
                   .window = post,
                   .files = files,
                   .messages = messages}) {
        window.bind(session);
    }

    struct NoBox final : tapdeck::MessageBox {
        void show(tapdeck::TextView, tapdeck::MessageIcon) override {}
    };
    tapdeck::qt::ScreenPreviewQt window;
    CountingPreview preview;
    tapdeck::qt::WindowPostQt post;
    CountingRunner runner;
    tapdeck::posix::FileStorePosix files;
    NoBox messages;
    tapdeck::ScreenSession session;
};

// Runs the window's event loop for that long.
void runFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::size_t(q * double(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    bench::Toolkit toolkit(argc, argv);
    const int minutes = std::max(
        1, std::atoi(qEnvironmentVariable("LIVE_BENCH_MINUTES", "10").toStdString().c_str()));
    bool allMet = true;
    QTemporaryDir work;
    {
        DeviceSimulator screen({.count = 1, .sizes = QStringLiteral("1080x2400")});
        if (!screen.ok() || !bench::enterWorkingFolder(work)) {
            std::fprintf(stderr, "live bench: %s\n", qPrintable(screen.error()));
            return 1;
        }
        // Made after the simulator, which names its own adb server's port.
        bench::BenchDialog dlg(bench::Route::Channel);
        dlg.dialog().refreshList();
        if (!bench::selectInstances(dlg, screen.serials(), 1) || !dlg.channelInUse()) {
            std::fprintf(stderr, "live bench: the instance is not listed over adb's server\n");
            return 1;
        }
        SessionRig rig(dlg);
        rig.window.show(u"screen.bmp", u"Tapdeck - 화면");
        rig.session.liveToggled(true);

        // The event loop's delay: a 5 ms timer's lateness, each time.
        std::vector<double> delaysMs;
        QElapsedTimer since;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (since.isValid())
                delaysMs.push_back(std::max(0.0, double(since.nsecsElapsed()) / 1e6 - 5.0));
            since.restart();
        });

        runFor(2s); // the first frames, sizes known
        const long framesBefore = rig.preview.frames;
        probe.start(5);
        const QElapsedTimer streaming = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        runFor(10s);
        probe.stop();
        const double liveFps =
            double(rig.preview.frames - framesBefore) / (double(streaming.nsecsElapsed()) / 1e9);
        rig.session.liveToggled(false);
        runFor(500ms);

        // The same instance, a bare adb exec-out screencap after another.
        const std::string serial = screen.serial().toStdString();
        int bareFrames = 0;
        const Clock::time_point bareStart = Clock::now();
        while (Clock::now() - bareStart < 10s) {
            if (bench::spawnAndWait("./adb.exe", {"adb.exe", "-s", serial, "exec-out", "screencap"},
                                    "bare.raw") != 0) {
                std::fprintf(stderr, "live bench: the bare screencap failed\n");
                return 1;
            }
            ++bareFrames;
        }
        const double bareFps =
            bareFrames / std::chrono::duration<double>(Clock::now() - bareStart).count();
        const double fpsRatio = liveFps / bareFps;
        const double p99 = quantile(delaysMs, 0.99);
        allMet = allMet && fpsRatio >= 0.9 && p99 <= 16.0;
        std::printf(
            "live: %.1f fps in the window, %.1f fps by a bare adb exec-out screencap loop\n",
            liveFps, bareFps);
        std::printf("RESULT live frames per second / bare screencap loop ratio %.3f (target >= "
                    "0.9) %s\n",
                    fpsRatio, bench::verdict(fpsRatio >= 0.9));
        std::printf("RESULT live window thread event-loop delay p99 %.2f ms, median %.2f ms, "
                    "%zu samples (target p99 <= 16) %s\n",
                    p99, quantile(delaysMs, 0.5), delaysMs.size(), bench::verdict(p99 <= 16.0));

        // Memory: streaming for a minute, then on to the whole time.
        rig.session.liveToggled(true);
        runFor(60s);
        const long afterOne = bench::residentKb();
        runFor(std::chrono::minutes(minutes - 1));
        const long afterAll = bench::residentKb();
        rig.session.liveToggled(false);
        runFor(500ms);
        const double memoryRatio = double(afterAll) / double(afterOne);
        allMet = allMet && memoryRatio <= 1.05;
        std::printf("RESULT live resident memory after %d min / after 1 min ratio %.3f (%ld kB / "
                    "%ld kB; target <= 1.05) %s\n",
                    minutes, memoryRatio, afterAll, afterOne, bench::verdict(memoryRatio <= 1.05));
    }

    {
        // A swipe to 16 instances of other sizes than the shown one.
        // Native instances, as for the broadcast tap (SeveralInstancesBench).
        DeviceSimulator instances({.count = 16,
                                   .sizes = QStringLiteral("1080x2400,720x1280"),
                                   .program = QStringLiteral(TAPDECK_NATIVE_DEVICE)});
        if (!instances.ok()) {
            std::fprintf(stderr, "live bench: %s\n", qPrintable(instances.error()));
            return 1;
        }
        bench::BenchDialog dlg(bench::Route::Channel);
        dlg.dialog().refreshList();
        if (!bench::selectInstances(dlg, instances.serials(), 16) || !dlg.channelInUse()) {
            std::fprintf(stderr, "live bench: the 16 instances are not listed over adb's server\n");
            return 1;
        }
        SessionRig rig(dlg);
        const auto swipe = [&] {
            const Clock::time_point at = Clock::now();
            rig.session.pointerPressed({540, 1800}, {1080, 2400}, 1.0, at);
            rig.session.pointerMoved({540, 600}, at + 100ms);
            rig.session.pointerReleased({540, 600}, at + 300ms);
        };
        // Once for the sizes, asked of each instance the first time.
        swipe();
        if (!rig.runner.waitFor(32)) {
            std::fprintf(stderr, "live bench: the first swipe did not reach every instance\n");
            return 1;
        }
        bench::Samples sixteen;
        bench::Samples one;
        const std::string serial = instances.serial(0).toStdString();
        for (int round = 0; round < 15; ++round) {
            rig.runner.reset();
            const Clock::time_point start = Clock::now();
            swipe();
            if (!rig.runner.waitFor(16)) {
                std::fprintf(stderr, "live bench: a swipe did not reach every instance\n");
                return 1;
            }
            sixteen.add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            const Clock::time_point bareStart = Clock::now();
            bench::spawnAndWait("./adb.exe", {"adb.exe", "-s", serial, "shell", "input", "swipe",
                                              "540", "1800", "540", "600", "300"});
            one.add(std::chrono::duration<double, std::milli>(Clock::now() - bareStart).count());
        }
        const double ratio = sixteen.median() / one.median();
        allMet = allMet && ratio <= 0.5;
        std::printf("swipe: to 16 instances %.1f ms, one adb shell input swipe process %.1f ms\n",
                    sixteen.median(), one.median());
        std::printf("RESULT live swipe to 16 instances / one adb shell input swipe ratio %.3f "
                    "(target <= 0.5) %s\n",
                    ratio, bench::verdict(ratio <= 0.5));
    }
    // 2: a target missed, as the other benchmarks say it.
    return allMet ? 0 : 2;
}
