// "목록 갱신" over result.txt listings of 10, 1 000 and 100 000 device lines,
// and an empty one for the fixed cost (the shell, the tool, opening the
// file). A fake adb.exe prints the prepared listing, so what grows with the
// size is reading result.txt and filling the list. The sizes take turns
// within every round; each has a dialog of its own, so a refresh clears a
// list of its own size, as a user's second refresh does.
//
// The dialogs are shown, and a refresh is timed until the list is laid out
// and painted. Wall time gives the total a user waits. The per-line cost is judged on
// this thread's CPU time as well: the growing part is the program's own work,
// and the spawned shell's start, which varies by milliseconds on a busy
// machine, does not enter it.

#include "BenchSupport.h"
#include "res/Resource.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {0, 10, 1'000, 100'000};
constexpr double kLargestLimitMs = 1000.0;
// Per-line cost at 100 000 lines over that at 1 000 (net of the fixed cost)
// above this is taken as growth faster than linear.
constexpr double kLinearTolerance = 1.5;
constexpr int kRoundsPerRepetition = 20;
constexpr int kRepetitions = 5;

struct SizeCase {
    int lines = 0;
    QTemporaryDir folder;
    std::unique_ptr<CTapdeckDlg> dlg;
    bench::Samples ms;
    bench::Samples cpuMs;

    [[nodiscard]] int listed() const {
        return qobject_cast<QListWidget*>(dlg->GetDlgItem(IDC_DEVICE_LIST))->count();
    }
    bench::Timing refresh() {
        QDir::setCurrent(folder.path());
        return bench::timeOf([this] {
            dlg->OnRefreshList();
            bench::settle(); // the list laid out and painted, as the user sees it
        });
    }
};

// What adb prints: a heading, one line per device, a blank line. Every
// entry is ready, so every line ends up in the list.
QByteArray listing(int lines) {
    QByteArray text = "List of devices attached\n";
    for (int i = 0; i < lines; ++i)
        text += "emulator-" + QByteArray::number(5554 + 2 * i) + "\tdevice\n";
    return text + "\n";
}

bool prepare(SizeCase& c) {
    static constexpr char kFakeAdb[] = "#!/bin/sh\nexec cat listing.txt\n";
    if (!c.folder.isValid())
        return false;
    QFile adb(c.folder.filePath(QStringLiteral("adb.exe")));
    QFile text(c.folder.filePath(QStringLiteral("listing.txt")));
    if (!adb.open(QIODevice::WriteOnly) || adb.write(kFakeAdb) < 0 ||
        !adb.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
        !text.open(QIODevice::WriteOnly) || text.write(listing(c.lines)) < 0)
        return false;
    adb.close();
    text.close();
    c.dlg = bench::makeDialog();
    if (!c.dlg)
        return false;
    c.refresh();
    return c.listed() == c.lines;
}

std::vector<std::unique_ptr<SizeCase>> g_cases;

void refreshRounds(benchmark::State& state) {
    std::size_t turn = 0;
    std::vector<double> sums(g_cases.size(), 0.0);
    for (auto _ : state) {
        double roundMs = 0.0;
        for (std::size_t k = 0; k < g_cases.size(); ++k) {
            const std::size_t i = (turn + k) % g_cases.size();
            const bench::Timing t = g_cases[i]->refresh();
            g_cases[i]->ms.add(t.wallMs);
            g_cases[i]->cpuMs.add(t.cpuMs);
            sums[i] += t.wallMs;
            roundMs += t.wallMs;
        }
        ++turn;
        state.SetIterationTime(roundMs / 1000.0);
    }
    for (std::size_t i = 0; i < g_cases.size(); ++i)
        state.counters["ms_" + std::to_string(g_cases[i]->lines)] =
            sums[i] / static_cast<double>(state.iterations());
}

void printSummary() {
    // Microseconds per line, net of the empty listing's median.
    const auto perLine = [](const bench::Samples SizeCase::*samples) {
        const double fixed = (g_cases.front().get()->*samples).median();
        std::vector<double> us(g_cases.size(), 0.0);
        for (std::size_t i = 1; i < g_cases.size(); ++i)
            us[i] = ((g_cases[i].get()->*samples).median() - fixed) * 1000.0 / g_cases[i]->lines;
        return us;
    };
    const std::vector<double> wallUs = perLine(&SizeCase::ms);
    const std::vector<double> cpuUs = perLine(&SizeCase::cpuMs);

    std::printf("\n== refresh scaling: OnRefreshList over result.txt of N lines "
                "(medians; fake adb.exe prints the listing) ==\n");
    std::printf("%8s %10s %10s %14s %18s %18s\n", "lines", "wall ms", "CPU ms", "wall us/line",
                "wall us/line net", "CPU us/line net");
    for (std::size_t i = 0; i < g_cases.size(); ++i) {
        const SizeCase& c = *g_cases[i];
        if (c.lines == 0) {
            std::printf("%8d %10.3f %10.3f %14s %18s %18s\n", c.lines, c.ms.median(),
                        c.cpuMs.median(), "-", "-", "-");
            continue;
        }
        std::printf("%8d %10.3f %10.3f %14.3f %18.3f %18.3f\n", c.lines, c.ms.median(),
                    c.cpuMs.median(), c.ms.median() * 1000.0 / c.lines, wallUs[i], cpuUs[i]);
    }
    std::printf("(net: minus the empty listing's median. At 10 lines the growing part is too "
                "small beside the fixed costs, the shell's start and drawing the rows in view, "
                "for its per-line figure to mean much; linearity is judged from 1 000 to "
                "100 000 lines)\n");
    for (std::size_t i = 2; i < g_cases.size(); ++i)
        std::printf("per-line cost ratio %d / %d lines: CPU %.3f, wall %.3f\n", g_cases[i]->lines,
                    g_cases[i - 1]->lines, cpuUs[i] / cpuUs[i - 1], wallUs[i] / wallUs[i - 1]);

    const SizeCase& largest = *g_cases.back();
    const std::size_t last = g_cases.size() - 1;
    const double growth = cpuUs[last] / cpuUs[last - 1];
    std::printf("RESULT refresh scaling: %d lines %.1f ms wall (target <= %.0f ms) %s; per-line "
                "CPU cost %d vs %d lines ratio %.3f (linear if <= %.1f) %s\n",
                largest.lines, largest.ms.median(), kLargestLimitMs,
                bench::verdict(largest.ms.median() <= kLargestLimitMs), largest.lines,
                g_cases[last - 1]->lines, growth, kLinearTolerance,
                bench::verdict(growth <= kLinearTolerance));
}

} // namespace

int main(int argc, char** argv) {
    bench::Toolkit toolkit(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString start = QDir::currentPath();

    for (const int lines : kSizes) {
        auto c = std::make_unique<SizeCase>();
        c->lines = lines;
        if (!prepare(*c)) {
            std::fprintf(stderr, "refresh bench: the %d-line case did not list %d entries\n", lines,
                         lines);
            return 1;
        }
        g_cases.push_back(std::move(c));
    }

    benchmark::RegisterBenchmark("OnRefreshList/rounds_over_all_sizes", refreshRounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRoundsPerRepetition)
        ->Repetitions(kRepetitions)
        ->DisplayAggregatesOnly(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool allListed = true;
    for (const auto& c : g_cases)
        allListed = allListed && c->listed() == c->lines;
    printSummary();
    QDir::setCurrent(start);
    g_cases.clear();
    if (!allListed) {
        std::fprintf(stderr, "refresh bench: a list did not hold its listing after the rounds\n");
        return 1;
    }
    return 0;
}
