// What the dialog adds to the adb commands it runs: tap, capture and refresh
// against the simulated device, each timed against the same adb commands
// spawned bare (posix_spawn and a blocking wait; the listing with its output
// on result.txt), the two sides taking turns within every benchmark so that
// drift in the device or adb's server falls on both alike.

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
#include <fcntl.h>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr double kTarget = 1.02;
constexpr int kPairsPerRepetition = 60;
constexpr int kRepetitions = 5;

// Runs the program at path with argv and this process's environment, its
// standard output on outputFile when one is named, waits for it, and returns
// its exit status (-1 when it did not start or end).
int spawnAndWait(const std::string& path, std::vector<std::string> argv,
                 const char* outputFile = nullptr) {
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFile)
        posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY | O_CREAT | O_TRUNC,
                                         0666);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, path.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Action {
    const char* name = "";
    bool needsDevice = false;        // run with the simulated device selected
    std::function<void()> prepare{}; // before each pair, not timed
    std::function<void()> handler{};
    std::function<void()> bare{};
    // False where the handler does visible work the bare run does not (the
    // refresh lays out and paints the list): its ratio is reported alone.
    bool hasTarget = true;
    bench::Samples handlerMs{};
    bench::Samples bareMs{};
    bench::Samples handlerCpuMs{};
    bench::Samples bareCpuMs{};
};

struct Fixture {
    DeviceSimulator device;
    QTemporaryDir work;
    std::unique_ptr<bench::BenchDialog> dlg;
    std::vector<Action> actions;

    // Lists and picks the simulated device as a user would.
    bool selectDevice() {
        dlg->dialog().refreshList();
        tapdeck::qt::DeviceListView& list = dlg->window().deviceList();
        const auto& entries = list.entries();
        const auto found =
            std::find(entries.begin(), entries.end(), tapdeck::qt::toText(device.serial()));
        if (found == entries.end())
            return false;
        list.setCurrentIndex(list.model()->index(static_cast<int>(found - entries.begin()), 0));
        return dlg->dialog().selection() ==
               std::vector<tapdeck::Text>{tapdeck::qt::toText(device.serial())};
    }
};

Fixture* g_fixture = nullptr;

void runPairs(benchmark::State& state, Action& action) {
    if (action.needsDevice && g_fixture->dlg->dialog().selection().empty() &&
        !g_fixture->selectDevice()) {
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

// Each side once, and a look at what it left, so that a broken set-up shows
// as an error here instead of as a fast, meaningless figure.
bool checkSetUp(Fixture& f) {
    const auto fail = [](const char* why) {
        std::fprintf(stderr, "action bench: %s\n", why);
        return false;
    };
    if (!f.selectDevice())
        return fail("refresh did not list the simulated device");
    QFile::remove(QStringLiteral("screen.bmp"));
    for (Action& action : f.actions) {
        if (!action.needsDevice)
            continue;
        action.handler();
        action.bare();
    }
    if (f.device.requestLog().count(QStringLiteral(":input tap 100 200\n")) != 2)
        return fail("a tap at 100,200 did not reach the device from both sides");
    if (f.device.requestLog().count(QStringLiteral("\texec:screencap '-p'\n")) != 2)
        return fail("a capture did not reach the device from both sides");
    QFile screen(QStringLiteral("screen.bmp"));
    if (!screen.open(QIODevice::ReadOnly) || screen.readAll() != f.device.servedImage())
        return fail("no screen.bmp with the device's image");
    if (!f.dlg->messages().empty())
        return fail("the dialog reported a failed run");
    return f.selectDevice() || fail("the device could not be selected again");
}

void printSummary(const std::vector<Action>& actions) {
    std::printf("\n== action overhead: handler / the same adb lines spawned bare, wall time "
                "(target <= %.2f) ==\n",
                kTarget);
    for (const Action& a : actions) {
        if (a.handlerMs.size() == 0)
            continue; // filtered out
        const double ratio = a.handlerMs.median() / a.bareMs.median();
        const auto [low, high] = ratioInterval(a);
        std::printf("%-15s wall median %.2f ms / %.2f ms, 95%% interval of the ratio %.3f-%.3f; "
                    "this thread's CPU median %.3f ms / %.3f ms; %zu pairs\n",
                    a.name, a.handlerMs.median(), a.bareMs.median(), low, high,
                    a.handlerCpuMs.median(), a.bareCpuMs.median(), a.handlerMs.size());
        if (!a.hasTarget) {
            std::printf("RESULT action overhead %-15s ratio %.3f (95%% interval %.3f-%.3f; no "
                        "target: the list is laid out and painted after adb's run, %.3f ms of "
                        "this thread's CPU more than the bare run)\n",
                        a.name, ratio, low, high, a.handlerCpuMs.median() - a.bareCpuMs.median());
            continue;
        }
        std::printf("RESULT action overhead %-15s ratio %.3f (95%% interval %.3f-%.3f; target <= "
                    "%.2f) %s\n",
                    a.name, ratio, low, high, kTarget, bench::verdict(ratio <= kTarget));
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
    fixture.dlg = std::make_unique<bench::BenchDialog>();
    qobject_cast<QLineEdit*>(fixture.dlg->window().control(tapdeck::kTapXId))
        ->setText(QStringLiteral("100"));
    qobject_cast<QLineEdit*>(fixture.dlg->window().control(tapdeck::kTapYId))
        ->setText(QStringLiteral("200"));

    const std::string serial = fixture.device.serial().toStdString();
    const auto adbLine = [serial](std::vector<std::string> tail) {
        std::vector<std::string> argv{"adb.exe", "-s", serial};
        argv.insert(argv.end(), tail.begin(), tail.end());
        return [argv] { spawnAndWait("./adb.exe", argv); };
    };
    tapdeck::MainDialog& dlg = fixture.dlg->dialog();
    // The dialog streams the screen beside screen.bmp and renames; the bare
    // side does the same.
    const std::vector<std::string> streamed{"adb.exe", "-s", serial, "exec-out", "screencap", "-p"};
    fixture.actions.push_back({.name = "tap",
                               .needsDevice = true,
                               .handler = [&dlg] { dlg.tap(); },
                               .bare = adbLine({"shell", "input", "tap", "100", "200"})});
    fixture.actions.push_back({.name = "capture",
                               .needsDevice = true,
                               .handler = [&dlg] { dlg.capture(); },
                               .bare =
                                   [=] {
                                       spawnAndWait("./adb.exe", streamed, "screen.bmp.part");
                                       std::rename("screen.bmp.part", "screen.bmp");
                                   }});
    // Both run the adb.exe of the current directory with its output on result.txt.
    const auto bareListing = [] {
        spawnAndWait("./adb.exe", {"adb.exe", "devices"}, "result.txt");
    };
    // A refresh empties the list and fills it again: measured against the
    // bare listing, with the painting the bare run does not do named.
    fixture.actions.push_back({.name = "refreshList",
                               .needsDevice = false,
                               .handler = [&dlg] { dlg.refreshList(); },
                               .bare = bareListing,
                               .hasTarget = false});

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
    const QString log = fixture.device.requestLog();
    const auto reached = [&log](const char* request, const Action& action) {
        return log.count(QString::fromLatin1(request)) ==
               2 + 2 * static_cast<qsizetype>(action.handlerMs.size());
    };
    if (!reached(":input tap 100 200\n", fixture.actions[0]) ||
        !reached("\texec:screencap '-p'\n", fixture.actions[1])) {
        std::fprintf(stderr, "action bench: some timed runs did not reach the device\n");
        return 1;
    }
    fixture.dlg.reset();
    g_fixture = nullptr;
    return 0;
}
