// Tap, capture and refresh against the simulated device, each timed against
// the same adb commands spawned bare (posix_spawn and a blocking wait; the
// listing with its output on result.txt), the two sides taking turns within
// every benchmark so that drift in the device or adb's server falls on both
// alike. Twice: with the dialog running adb processes, where it may add next
// to nothing, and with the dialog talking to adb's server itself, where it
// must take a fraction of the bare process's time.

#include "BenchSupport.h"
#include "core/dialogs/ControlIds.h"
#include "platform/qt/DeviceListView.h"
#include "platform/qt/QtText.h"
#include "support/DeviceSimulator.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The dialog running adb processes: what it may add to them.
constexpr double kProcessTarget = 1.02;
constexpr int kPairsPerRepetition = 60;
constexpr int kRepetitions = 5;

struct Action {
    const char* name = "";
    bench::BenchDialog* dialog = nullptr;
    bool needsDevice = false;        // run with the simulated device selected
    std::function<void()> prepare{}; // before each pair, not timed
    std::function<void()> handler{};
    std::function<void()> bare{};
    // None where the handler does visible work the bare run does not and
    // may take as long (the refresh lays out and paints the list): its
    // ratio is reported alone.
    std::optional<double> target = kProcessTarget;
    bench::Samples handlerMs{};
    bench::Samples bareMs{};
    bench::Samples handlerCpuMs{};
    bench::Samples bareCpuMs{};
};

struct Fixture {
    DeviceSimulator device;
    QTemporaryDir work;
    std::unique_ptr<bench::BenchDialog> dlg;        // running adb processes
    std::unique_ptr<bench::BenchDialog> channelDlg; // talking to adb's server
    std::vector<Action> actions;

    // Lists and picks the simulated device as a user would.
    bool selectDevice(bench::BenchDialog& dlg) {
        dlg.dialog().refreshList();
        tapdeck::qt::DeviceListView& list = dlg.window().deviceList();
        const auto& entries = list.entries();
        const auto found =
            std::find(entries.begin(), entries.end(), tapdeck::qt::toText(device.serial()));
        if (found == entries.end())
            return false;
        list.setCurrentIndex(list.model()->index(static_cast<int>(found - entries.begin()), 0));
        return dlg.dialog().selection() ==
               std::vector<tapdeck::Text>{tapdeck::qt::toText(device.serial())};
    }
};

Fixture* g_fixture = nullptr;

void runPairs(benchmark::State& state, Action& action) {
    if (action.needsDevice && action.dialog->dialog().selection().empty() &&
        !g_fixture->selectDevice(*action.dialog)) {
        state.SkipWithError("the simulated device could not be selected");
        return;
    }
    static bool handlerFirst = true;
    double handlerSum = 0.0;
    double bareSum = 0.0;
    for (auto _ : state) {
        if (action.prepare) {
            state.PauseTiming();
            action.prepare();
            bench::settle();
            state.ResumeTiming();
        }
        bench::Timing handler;
        bench::Timing bare;
        // Each side until what it left queued is handled, so that the
        // dialog's layout and painting are counted with it, not with the
        // next run.
        const auto handlerRun = [&action] {
            action.handler();
            bench::settle();
        };
        const auto bareRun = [&action] {
            action.bare();
            bench::settle();
        };
        if (handlerFirst) {
            handler = bench::timeOf(handlerRun);
            bare = bench::timeOf(bareRun);
        } else {
            bare = bench::timeOf(bareRun);
            handler = bench::timeOf(handlerRun);
        }
        handlerFirst = !handlerFirst;
        state.SetIterationTime(handler.wallMs / 1000.0);
        action.handlerMs.add(handler.wallMs);
        action.bareMs.add(bare.wallMs);
        action.handlerCpuMs.add(handler.cpuMs);
        action.bareCpuMs.add(bare.cpuMs);
        handlerSum += handler.wallMs;
        bareSum += bare.wallMs;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["handler_ms"] = handlerSum / n;
    state.counters["bare_ms"] = bareSum / n;
    state.counters["ratio"] = handlerSum / bareSum;
}

// A 95 % interval for median(handler) / median(bare), resampling the pairs
// (each pair ran back to back, so load that came and went stays paired).
std::pair<double, double> ratioInterval(const Action& action) {
    const std::vector<double>& handler = action.handlerMs.values();
    const std::vector<double>& bare = action.bareMs.values();
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, handler.size() - 1);
    std::vector<double> ratios;
    std::vector<double> h(handler.size());
    std::vector<double> b(bare.size());
    for (int round = 0; round < 2000; ++round) {
        for (std::size_t i = 0; i < h.size(); ++i) {
            const std::size_t k = pick(random);
            h[i] = handler[k];
            b[i] = bare[k];
        }
        ratios.push_back(bench::medianOf(h) / bench::medianOf(b));
    }
    std::sort(ratios.begin(), ratios.end());
    return {ratios[ratios.size() * 25 / 1000], ratios[ratios.size() * 975 / 1000]};
}

enum class Reaching { Tap, Capture };

// How often a tap at 100,200 or a capture reached the device, from adb's
// client (which quotes exec's arguments) and from the program alike.
qsizetype timesReached(const Fixture& f, Reaching what) {
    const QString log = f.device.requestLog();
    if (what == Reaching::Tap)
        return log.count(QStringLiteral(":input tap 100 200\n"));
    return log.count(QStringLiteral("\texec:screencap '-p'\n")) +
           log.count(QStringLiteral("\texec:screencap -p\n"));
}

// Each side once, and a look at what it left, so that a broken set-up shows
// as an error here instead of as a fast, meaningless figure.
bool checkSetUp(Fixture& f) {
    const auto fail = [](const char* why) {
        std::fprintf(stderr, "action bench: %s\n", why);
        return false;
    };
    for (bench::BenchDialog* dlg : {f.dlg.get(), f.channelDlg.get()}) {
        if (!f.selectDevice(*dlg))
            return fail("refresh did not list the simulated device");
    }
    QFile::remove(QStringLiteral("screen.bmp"));
    for (Action& action : f.actions) {
        if (!action.needsDevice)
            continue;
        action.handler();
        action.bare();
    }
    if (timesReached(f, Reaching::Tap) != 4)
        return fail("a tap at 100,200 did not reach the device from every side");
    if (timesReached(f, Reaching::Capture) != 4)
        return fail("a capture did not reach the device from every side");
    QFile screen(QStringLiteral("screen.bmp"));
    if (!screen.open(QIODevice::ReadOnly) || screen.readAll() != f.device.servedImage())
        return fail("no screen.bmp with the device's image");
    if (!f.dlg->messages().empty() || !f.channelDlg->messages().empty())
        return fail("the dialog reported a failed run");
    // Talking to the server is what the channel's dialog did: its own shell
    // request has no TERM, which adb's client passes on.
    if (!f.device.requestLog().contains(QStringLiteral("\topen\tshell,v2,raw:input tap 100 200\n")))
        return fail("the channel's dialog did not talk to adb's server itself");
    for (bench::BenchDialog* dlg : {f.dlg.get(), f.channelDlg.get()}) {
        if (!f.selectDevice(*dlg))
            return fail("the device could not be selected again");
    }
    return true;
}

void printSummary(const std::vector<Action>& actions) {
    std::printf("\n== action overhead: handler / the same adb lines spawned bare, wall time ==\n");
    for (const Action& a : actions) {
        if (a.handlerMs.size() == 0)
            continue; // filtered out
        const double ratio = a.handlerMs.median() / a.bareMs.median();
        const auto [low, high] = ratioInterval(a);
        std::printf("%-15s wall median %.2f ms / %.2f ms, 95%% interval of the ratio %.3f-%.3f; "
                    "this thread's CPU median %.3f ms / %.3f ms; %zu pairs\n",
                    a.name, a.handlerMs.median(), a.bareMs.median(), low, high,
                    a.handlerCpuMs.median(), a.bareCpuMs.median(), a.handlerMs.size());
        if (!a.target) {
            std::printf("RESULT action overhead %-15s ratio %.3f (95%% interval %.3f-%.3f; no "
                        "target: the list is laid out and painted after adb's run, %.3f ms of "
                        "this thread's CPU more than the bare run)\n",
                        a.name, ratio, low, high, a.handlerCpuMs.median() - a.bareCpuMs.median());
            continue;
        }
        std::printf("RESULT action overhead %-15s ratio %.3f (95%% interval %.3f-%.3f; target <= "
                    "%.2f) %s\n",
                    a.name, ratio, low, high, *a.target, bench::verdict(ratio <= *a.target));
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::Toolkit toolkit(argc, argv);
    benchmark::Initialize(&argc, argv);

    Fixture fixture;
    g_fixture = &fixture;
    if (!fixture.device.ok()) {
        std::fprintf(stderr, "action bench: %s\n", qPrintable(fixture.device.error()));
        return 1;
    }
    const QString adb = QStandardPaths::findExecutable(QStringLiteral("adb"));
    if (adb.isEmpty() || !fixture.work.isValid() ||
        !QFile::link(adb, fixture.work.filePath(QStringLiteral("adb.exe"))) ||
        !QDir::setCurrent(fixture.work.path())) {
        std::fprintf(stderr, "action bench: no working folder with adb.exe\n");
        return 1;
    }
    fixture.dlg = std::make_unique<bench::BenchDialog>(bench::Route::Processes);
    fixture.channelDlg = std::make_unique<bench::BenchDialog>(bench::Route::Channel);
    for (bench::BenchDialog* dlg : {fixture.dlg.get(), fixture.channelDlg.get()}) {
        qobject_cast<QLineEdit*>(dlg->window().control(tapdeck::kTapXId))
            ->setText(QStringLiteral("100"));
        qobject_cast<QLineEdit*>(dlg->window().control(tapdeck::kTapYId))
            ->setText(QStringLiteral("200"));
    }

    const std::string serial = fixture.device.serial().toStdString();
    const auto adbLine = [serial](std::vector<std::string> tail) {
        std::vector<std::string> argv{"adb.exe", "-s", serial};
        argv.insert(argv.end(), tail.begin(), tail.end());
        return [argv] { bench::spawnAndWait("./adb.exe", argv); };
    };
    tapdeck::MainDialog& dlg = fixture.dlg->dialog();
    tapdeck::MainDialog& channel = fixture.channelDlg->dialog();
    // The dialog streams the screen beside screen.bmp and renames; the bare
    // side does the same.
    const std::vector<std::string> streamed{"adb.exe", "-s", serial, "exec-out", "screencap", "-p"};
    fixture.actions.push_back({.name = "tap",
                               .dialog = fixture.dlg.get(),
                               .needsDevice = true,
                               .handler = [&dlg] { dlg.tap(); },
                               .bare = adbLine({"shell", "input", "tap", "100", "200"})});
    const auto bareCapture = [=] {
        bench::spawnAndWait("./adb.exe", streamed, "screen.bmp.part");
        std::rename("screen.bmp.part", "screen.bmp");
    };
    fixture.actions.push_back({.name = "capture",
                               .dialog = fixture.dlg.get(),
                               .needsDevice = true,
                               .handler = [&dlg] { dlg.capture(); },
                               .bare = bareCapture});
    // Both run the adb.exe of the current directory with its output on result.txt.
    const auto bareListing = [] {
        bench::spawnAndWait("./adb.exe", {"adb.exe", "devices"}, "result.txt");
    };
    // A refresh empties the list and fills it again: measured against the
    // bare listing, with the painting the bare run does not do named.
    fixture.actions.push_back({.name = "refreshList",
                               .dialog = fixture.dlg.get(),
                               .needsDevice = false,
                               .handler = [&dlg] { dlg.refreshList(); },
                               .bare = bareListing,
                               .target = std::nullopt});
    // The same over the channel to adb's server.
    fixture.actions.push_back({.name = "tap/server",
                               .dialog = fixture.channelDlg.get(),
                               .needsDevice = true,
                               .handler = [&channel] { channel.tap(); },
                               .bare = adbLine({"shell", "input", "tap", "100", "200"}),
                               .target = 0.3});
    fixture.actions.push_back({.name = "capture/server",
                               .dialog = fixture.channelDlg.get(),
                               .needsDevice = true,
                               .handler = [&channel] { channel.capture(); },
                               .bare = bareCapture,
                               .target = 0.9});
    fixture.actions.push_back({.name = "refresh/server",
                               .dialog = fixture.channelDlg.get(),
                               .needsDevice = false,
                               .handler = [&channel] { channel.refreshList(); },
                               .bare = bareListing,
                               .target = 0.6});

    if (!checkSetUp(fixture))
        return 1;

    for (Action& action : fixture.actions) {
        benchmark::RegisterBenchmark(
            action.name, [&action](benchmark::State& state) { runPairs(state, action); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kPairsPerRepetition)
            ->Repetitions(kRepetitions)
            ->DisplayAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary(fixture.actions);

    // Every timed tap and capture, from either side, must have reached the
    // device: a side that failed fast would make its figures meaningless.
    const auto timed = [&fixture](const char* name) {
        for (const Action& action : fixture.actions) {
            if (std::string_view(action.name) == name)
                return 2 + 2 * static_cast<qsizetype>(action.handlerMs.size());
        }
        return qsizetype{0};
    };
    if (timesReached(fixture, Reaching::Tap) != timed("tap") + timed("tap/server") ||
        timesReached(fixture, Reaching::Capture) != timed("capture") + timed("capture/server")) {
        std::fprintf(stderr, "action bench: some timed runs did not reach the device\n");
        return 1;
    }
    fixture.dlg.reset();
    fixture.channelDlg.reset();
    g_fixture = nullptr;
    return 0;
}
