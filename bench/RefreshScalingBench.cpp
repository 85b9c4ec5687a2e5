// "목록 갱신" over listings of 10, 1 000, 100 000 and 1 000 000 device lines,
// and an empty one for the fixed cost (starting the tool). A fake adb.exe
// prints the prepared listing, so what grows with the size is taking adb's
// output, saving it into result.txt and filling the list. The sizes take turns
// within every round; each has a dialog of its own, so a refresh clears a
// list of its own size, as a user's second refresh does.
//
// The dialogs are shown, and a refresh is timed until the list is laid out
// and painted. Wall time gives the total a user waits. The per-line cost is judged on
// this thread's CPU time as well: the growing part is the program's own work,
// and the spawned tool's start, which varies by milliseconds on a busy
// machine, does not enter it.
//
// Last, the memory a huge listing took must come back once a small refresh
// replaces it, and a listing past the read bound (29 million short lines)
// must leave no more behind than the million-line list holds.

#include "BenchSupport.h"
#include "platform/qt/DeviceListView.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {0, 10, 1'000, 100'000, 1'000'000};
constexpr double kLargestLimitMs = 1000.0;
// Per-line cost at 100 000 lines over that at 1 000 (net of the fixed cost)
// above this is taken as growth faster than linear.
constexpr double kLinearTolerance = 1.5;
constexpr int kRoundsPerRepetition = 10;
// After a small refresh, at most this share of what the largest listing
// added to the resident memory may stay.
constexpr double kKeptShareLimit = 0.10;
constexpr int kRepetitions = 5;

struct SizeCase {
    int lines = 0;
    QTemporaryDir folder;
    std::unique_ptr<bench::BenchDialog> dlg;
    bench::Samples ms;
    bench::Samples cpuMs;

    [[nodiscard]] int listed() const {
        return static_cast<int>(dlg->window().deviceList().entries().size());
    }
    bench::Timing refresh() {
        QDir::setCurrent(folder.path());
        return bench::timeOf([this] {
            dlg->dialog().refreshList();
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

bool prepareFolder(SizeCase& c) {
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
    return true;
}

bool prepare(SizeCase& c) {
    if (!prepareFolder(c))
        return false;
    c.dlg = std::make_unique<bench::BenchDialog>();
    c.refresh();
    // An empty listing is told (why no instance is there); others are not.
    return c.listed() == c.lines && c.dlg->messages().empty() == (c.lines != 0);
}

// A fresh dialog lists the largest listing, then a two-line one replaces it;
// what the large list took must come back. Run first, before other lists
// have come and gone in this process.
bool memoryGivenBack(long& largeListKb) {
    SizeCase c;
    c.lines = kSizes[std::size(kSizes) - 1];
    if (!prepareFolder(c))
        return false;
    c.dlg = std::make_unique<bench::BenchDialog>();
    bench::settle();
    const long before = bench::residentKb();
    c.refresh();
    const long withLarge = bench::residentKb();
    QFile small(c.folder.filePath(QStringLiteral("listing.txt")));
    if (!small.open(QIODevice::WriteOnly | QIODevice::Truncate) || small.write(listing(2)) < 0)
        return false;
    small.close();
    c.refresh();
    const long afterSmall = bench::residentKb();
    const double keptShare =
        static_cast<double>(afterSmall - before) / static_cast<double>(withLarge - before);
    std::printf("resident memory: %ld kB before, %ld kB with %d lines listed, %ld kB after a "
                "2-line refresh replaced them\n",
                before, withLarge, c.lines, afterSmall);
    std::printf("RESULT refresh memory: %.1f %% of what %d lines took stays after a 2-line "
                "refresh (target <= %.0f %%) %s\n",
                keptShare * 100.0, c.lines, kKeptShareLimit * 100.0,
                bench::verdict(keptShare <= kKeptShareLimit));
    largeListKb = withLarge - before;
    return c.listed() == 2;
}

// Output past the read bound: 29 million lines of "e1<TAB>device" (290 MB).
// The refresh drops it and says so; afterwards the process may keep no more
// than the million-line list held (largeListKb).
bool overBoundLeavesLittle(long largeListKb) {
    SizeCase c;
    if (!c.folder.isValid())
        return false;
    {
        QFile text(c.folder.filePath(QStringLiteral("listing.txt")));
        if (!text.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block = QByteArray("e1\tdevice\n").repeated(1'000'000);
        text.write("List of devices attached\n");
        for (int i = 0; i < 29; ++i)
            text.write(block);
        QFile adb(c.folder.filePath(QStringLiteral("adb.exe")));
        if (!adb.open(QIODevice::WriteOnly) || adb.write("#!/bin/sh\nexec cat listing.txt\n") < 0 ||
            !adb.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
    }
    c.dlg = std::make_unique<bench::BenchDialog>();
    bench::settle();
    const long before = bench::residentKb();
    const long peakBefore = bench::peakResidentKb();
    c.refresh();
    bench::settle();
    const long after = bench::residentKb();
    const long peak = bench::peakResidentKb();
    const long keptKb = after - before;
    std::printf("past the bound: %ld kB before, %ld kB after (peak %ld kB, %ld kB before); %d "
                "listed, %zu box(es)\n",
                before, after, peak, peakBefore, c.listed(), c.dlg->messages().size());
    std::printf("RESULT refresh past the read bound: %ld kB kept, the 1000000-line list holds "
                "%ld kB (target: no more) %s; peak %ld kB\n",
                keptKb, largeListKb, bench::verdict(keptKb <= largeListKb), peak);
    QDir::setCurrent(QDir::tempPath());
    return c.listed() == 0 && c.dlg->messages().size() == 1;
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

    std::printf("\n== refresh scaling: refresh over listings of N lines "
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
                "small beside the fixed costs, the tool's start and drawing the rows in view, "
                "for its per-line figure to mean much; linearity is judged from 1 000 to "
                "100 000 lines)\n");
    for (std::size_t i = 2; i < g_cases.size(); ++i)
        std::printf("per-line cost ratio %d / %d lines: CPU %.3f, wall %.3f\n", g_cases[i]->lines,
                    g_cases[i - 1]->lines, cpuUs[i] / cpuUs[i - 1], wallUs[i] / wallUs[i - 1]);

    const SizeCase& largest = *g_cases.back();
    const std::size_t last = g_cases.size() - 1;
    for (std::size_t i = 1; i + 1 < g_cases.size(); ++i) {
        if (g_cases[i]->lines == 100'000)
            std::printf("RESULT refresh 100000 lines %.1f ms wall\n", g_cases[i]->ms.median());
    }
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
    long largeListKb = 0;
    if (!memoryGivenBack(largeListKb)) {
        std::fprintf(stderr, "refresh bench: the memory check did not list its listings\n");
        return 1;
    }
    if (!overBoundLeavesLittle(largeListKb)) {
        std::fprintf(stderr, "refresh bench: output past the bound was not dropped and told\n");
        return 1;
    }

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

    benchmark::RegisterBenchmark("refreshList/rounds_over_all_sizes", refreshRounds)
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
