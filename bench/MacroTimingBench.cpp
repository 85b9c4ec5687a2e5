// Macro playback's timing: 16 instances, 1 000 taps 20 ms apart, each
// instance on its own timeline. How late each action starts against its due
// time (median, p99), and how late each instance ends its round; once with
// the actions carried to simulated instances through adb's server, once with
// actions that cost nothing (the player's own floor).

#include "BenchSupport.h"
#include "core/macro/MacroPlayer.h"
#include "support/DeviceSimulator.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kInstances = 16;
constexpr int kActions = 1000;
constexpr milliseconds kApart{20};

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::size_t(q * double(values.size() - 1))];
}

struct Timing {
    std::vector<double> lateMs;    // each action's start after its due time
    std::vector<double> endLateMs; // each instance's last action's end after the round's end
    int failed = 0;
};

// Plays kActions taps kApart apart on every instance; perform carries one.
Timing play(const std::function<bool(std::size_t, const tapdeck::TapAction&)>& perform) {
    tapdeck::Macro macro{{1080, 2400}, {}};
    // Made in place: moving the actions as the vector grows sets off a
    // false -Wmaybe-uninitialized in GCC 12.
    macro.actions.reserve(2 * kActions);
    for (int i = 0; i < kActions; ++i) {
        macro.actions.emplace_back(std::in_place_type<tapdeck::TapAction>,
                                   tapdeck::PixelPoint{100 + i % 100, 200});
        macro.actions.emplace_back(std::in_place_type<tapdeck::WaitAction>, kApart);
    }
    Timing timing;
    std::mutex mutex;
    std::vector<int> next(kInstances, 0);
    std::vector<Clock::time_point> lastEnd(kInstances);
    tapdeck::SteadyPlaybackClock clock;
    // Each action is due counted from the player's own start; it is known
    // once the constructor has returned, which no action waits for.
    std::atomic<Clock::time_point> start{};
    std::vector<std::vector<Clock::time_point>> began(kInstances);
    {
        tapdeck::MacroPlayer player(
            macro, std::vector<tapdeck::PixelSize>(kInstances, macro.screen), 1, clock,
            [&](std::size_t instance, const tapdeck::MacroAction& action, std::stop_token) {
                began[instance].push_back(Clock::now());
                const bool ok = perform(instance, std::get<tapdeck::TapAction>(action));
                const std::scoped_lock lock(mutex);
                lastEnd[instance] = Clock::now();
                timing.failed += ok ? 0 : 1;
                return tapdeck::ActionOutcome{};
            });
        start = player.started();
        (void)player.waitFinished(std::chrono::minutes(5));
    }
    for (const std::vector<Clock::time_point>& times : began)
        for (std::size_t k = 0; k < times.size(); ++k)
            timing.lateMs.push_back(
                std::chrono::duration<double, std::milli>(times[k] - (start.load() + k * kApart))
                    .count());
    // The round is due to end when its last wait does.
    const Clock::time_point roundEnd = start.load() + kActions * kApart;
    for (const Clock::time_point end : lastEnd)
        timing.endLateMs.push_back(
            std::max(0.0, std::chrono::duration<double, std::milli>(end - roundEnd).count()));
    return timing;
}

bool report(const char* name, const Timing& timing) {
    const double median = quantile(timing.lateMs, 0.5);
    const double p99 = quantile(timing.lateMs, 0.99);
    const double worstEnd = *std::max_element(timing.endLateMs.begin(), timing.endLateMs.end());
    const bool met = median <= 2.0 && p99 <= 10.0 && worstEnd <= 10.0 && timing.failed == 0;
    std::printf("RESULT macro %s: lateness median %.2f ms (target <= 2), p99 %.2f ms (target <= "
                "10), latest instance at the round's end %.2f ms (target <= 10), %d failed %s\n",
                name, median, p99, worstEnd, timing.failed, bench::verdict(met));
    return met;
}

} // namespace

int main(int argc, char** argv) {
    bench::Toolkit toolkit(argc, argv);

    // The player alone: actions that cost nothing.
    const bool floorMet = report("player alone, 16 instances x 1000 taps 20 ms apart",
                                 play([](std::size_t, const tapdeck::TapAction&) { return true; }));

    DeviceSimulator simulator({.count = kInstances});
    if (!simulator.ok()) {
        std::fprintf(stderr, "macro bench: %s\n", qPrintable(simulator.error()));
        return 1;
    }
    QTemporaryDir work;
    if (!bench::enterWorkingFolder(work)) {
        std::fprintf(stderr, "macro bench: no working folder with adb.exe\n");
        return 1;
    }
    // Made after the simulator, which names its own adb server's port; a
    // listing confirms the server for the channel.
    bench::BenchDialog dlg(bench::Route::Channel);
    dlg.dialog().refreshList();
    if (!dlg.channelInUse()) {
        std::fprintf(stderr, "macro bench: adb's server is not reached straight\n");
        return 1;
    }
    std::vector<tapdeck::Text> serials;
    for (const QString& serial : simulator.serials())
        serials.push_back(tapdeck::Text(serial.toStdU16String()));
    // What the simulated instances and adb's server take at most: taps back
    // to back from 16 threads for 3 s, against the 800 a second played.
    {
        std::atomic<long> taps = 0;
        const Clock::time_point until = Clock::now() + std::chrono::seconds(3);
        std::vector<std::jthread> threads;
        for (int i = 0; i < kInstances; ++i)
            threads.emplace_back([&, i] {
                while (Clock::now() < until)
                    if (dlg.runner()
                            .runHere(tapdeck::request::Tap{serials[std::size_t(i)], 1, 1},
                                     std::chrono::seconds(10))
                            .succeeded())
                        ++taps;
            });
        threads.clear();
        std::printf("RESULT macro floor: 16 instances take %.0f taps a second back to back over "
                    "adb's server (the macro plays %d a second)\n",
                    double(taps.load()) / 3.0, int(kInstances * 1000 / kApart.count()));
    }
    const bool devicesMet =
        report("over adb's server to 16 simulated instances, 1000 taps 20 ms apart",
               play([&](std::size_t instance, const tapdeck::TapAction& tap) {
                   return dlg.runner()
                       .runHere(tapdeck::request::Tap{serials[instance], tap.at.x, tap.at.y},
                                std::chrono::seconds(10))
                       .succeeded();
               }));
    // 2: a target missed, as the other benchmarks say it.
    return floorMet && devicesMet ? 0 : 2;
}
