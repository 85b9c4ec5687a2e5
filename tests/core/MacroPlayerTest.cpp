// Playback: when each action runs across rounds, lateness that does not add
// up, instances that fail or stall without holding up the others, stopping,
// scaling to each screen and the progress shown.

#include "core/macro/MacroPlayer.h"
#include "core/dialogs/Strings.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tapdeck {
namespace {

using std::chrono::milliseconds;

// Only a guard against a hang; nothing here measures speed.
constexpr milliseconds kHangGuard{20'000};

const PlaybackTime kStart = PlaybackTime{} + std::chrono::hours{3};

// Time that passes only when playback sleeps to a deadline or an action
// says it took long; a sleep returns at once.
class VirtualClock final : public PlaybackClock {
public:
    // Instance threads and the perform callbacks that call advance reach the clock at the same
    // time, so every access to the time goes through the mutex.
    PlaybackTime now() override {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }
    // A stop that was already requested returns false and leaves the time unchanged. Otherwise
    // time jumps to the deadline but never moves back: at 1500 ms, a deadline of 1000 ms leaves it
    // at 1500, which is how a late action shows up.
    bool sleepUntil(PlaybackTime deadline, std::stop_token stop) override {
        if (stop.stop_requested())
            return false;
        const std::lock_guard lock(m_mutex);
        m_now = std::max(m_now, deadline);
        return true;
    }
    // Called from inside a perform callback to stand for an action that took that long.
    void advance(milliseconds by) {
        const std::lock_guard lock(m_mutex);
        m_now += by;
    }
    // The offset from kStart, so logged times read as milliseconds since playback began.
    milliseconds sinceStart() { return std::chrono::duration_cast<milliseconds>(now() - kStart); }

private:
    std::mutex m_mutex;
    PlaybackTime m_now = kStart;
};

// One call to perform: the instance, the action as handed (after scaling), and the virtual time of
// the call; the defaulted equality lets whole vectors be compared.
struct Performed {
    std::size_t instance;
    MacroAction action;
    milliseconds at;
    friend bool operator==(const Performed&, const Performed&) = default;
};

// What perform was handed, and a finished callback's snapshots.
class Log {
public:
    void add(Performed performed) {
        const std::lock_guard lock(m_mutex);
        m_performed.push_back(std::move(performed));
        // Wakes waitForCount, which waits on this condition variable under the same mutex.
        m_changed.notify_all();
    }
    // Keeps call order, so a test can compare one instance's sequence while others interleave in
    // the shared list.
    std::vector<Performed> performed(std::size_t instance) {
        const std::lock_guard lock(m_mutex);
        std::vector<Performed> mine;
        for (const Performed& p : m_performed) {
            if (p.instance == instance)
                mine.push_back(p);
        }
        return mine;
    }
    std::size_t count() {
        const std::lock_guard lock(m_mutex);
        return m_performed.size();
    }
    // Hang-guarded wait for a count of performs.
    bool waitForCount(std::size_t count) {
        std::unique_lock lock(m_mutex);
        // The predicate form rechecks after spurious wakeups and returns false only when the guard
        // runs out with too few performs.
        return m_changed.wait_for(lock, kHangGuard, [&] { return m_performed.size() >= count; });
    }
    // The player calls this with its final snapshot; tests count entries to check it fires exactly
    // once. It captures this, so the Log is declared before the player and outlives it.
    MacroPlayer::Finished finished() {
        return [this](const PlaybackSnapshot& snapshot) {
            const std::lock_guard lock(m_mutex);
            m_finished.push_back(snapshot);
        };
    }
    std::vector<PlaybackSnapshot> finishedSnapshots() {
        const std::lock_guard lock(m_mutex);
        return m_finished;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Performed> m_performed;
    std::vector<PlaybackSnapshot> m_finished;
};

// Blocks until the stop is requested; true when it was.
bool blockUntilStopped(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate is always false, so only a stop request through the token or the hang guard
    // ends the wait.
    woken.wait_for(lock, stop, kHangGuard, [] { return false; });
    return stop.stop_requested();
}

// Polls, hang-guarded, until the snapshot satisfies done.
template <typename Done> bool waitForSnapshot(const MacroPlayer& player, Done done) {
    const auto limit = std::chrono::steady_clock::now() + kHangGuard;
    // The snapshot offers no notification, so this polls it in real time every millisecond.
    while (!done(player.snapshot())) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(milliseconds{1});
    }
    return true;
}

std::vector<milliseconds> times(const std::vector<Performed>& performed) {
    std::vector<milliseconds> at;
    for (const Performed& p : performed)
        at.push_back(p.at);
    return at;
}

TEST(MacroPlayer, EachActionRunsAtItsOffsetInEachRound) {
    // The screen matches the instance's, so nothing is scaled and positions pass through as given.
    const Macro macro{{100, 100},
                      {
                          WaitAction{milliseconds{100}},
                          TapAction{{10, 20}},
                          SwipeAction{{1, 2}, {3, 4}, milliseconds{300}},
                          WaitAction{milliseconds{200}},
                          LongPressAction{{5, 6}, milliseconds{500}},
                          KeyAction{kBackKey},
                          TextAction{u"가"},
                      }};
    VirtualClock clock;
    Log log;
    // Two rounds on one instance; the final argument collects the finished snapshot.
    MacroPlayer player(
        macro, {{100, 100}}, 2, clock,
        [&](std::size_t instance, const MacroAction& action, std::stop_token) {
            log.add({instance, action, clock.sinceStart()});
            return ActionOutcome{};
        },
        log.finished());
    ASSERT_TRUE(player.waitFinished(kHangGuard));

    // A round lasts 1100 ms: the waits and the gestures' durations.
    std::vector<Performed> expected;
    // Waits never reach perform. In round one the tap and the swipe both run at 100, the swipe's
    // 300 ms plus a 200 ms wait put the long press at 600, and its 500 ms puts the key and the
    // text at 1100. Round two repeats this shifted by 1100.
    for (const milliseconds round : {milliseconds{0}, milliseconds{1100}}) {
        expected.push_back({0, macro.actions[1], round + milliseconds{100}});
        expected.push_back({0, macro.actions[2], round + milliseconds{100}});
        expected.push_back({0, macro.actions[4], round + milliseconds{600}});
        expected.push_back({0, macro.actions[5], round + milliseconds{1100}});
        expected.push_back({0, macro.actions[6], round + milliseconds{1100}});
    }
    EXPECT_EQ(log.performed(0), expected);

    const PlaybackSnapshot last = player.snapshot();
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(last.actionCount, 7u);
    EXPECT_EQ(last.rounds, 2);
    // Action 7 of 7 in round 2 and Done, with no reason.
    EXPECT_EQ(last.instances, (std::vector<InstanceProgress>{{7, 2, InstancePlayState::Done, {}}}));
    ASSERT_EQ(log.finishedSnapshots().size(), 1u);
    EXPECT_TRUE(log.finishedSnapshots()[0].finished);
    EXPECT_EQ(log.finishedSnapshots()[0].instances, last.instances);
}

TEST(MacroPlayer, ALateActionRunsAtOnceAndTheNextIsStillDueAtItsOwnOffset) {
    // Offsets within a round are 0, 1000 and 2000, so a round lasts 2000 ms.
    const Macro macro{{10, 10},
                      {TapAction{{1, 1}}, WaitAction{milliseconds{1000}}, TapAction{{2, 2}},
                       WaitAction{milliseconds{1000}}, TapAction{{3, 3}}}};
    VirtualClock clock;
    Log log;
    MacroPlayer player(macro, {{10, 10}}, 2, clock,
                       [&](std::size_t instance, const MacroAction& action, std::stop_token) {
                           log.add({instance, action, clock.sinceStart()});
                           // The first tap of each round takes 1.5 s.
                           if (action == MacroAction{TapAction{{1, 1}}})
                               clock.advance(milliseconds{1500});
                           return ActionOutcome{};
                       });
    // The first tap starts at 0 and holds the clock until 1500. The second tap, due at 1000,
    // starts at 1500. The third is still due at 2000, not 2500, because deadlines come from
    // offsets rather than from when the previous action ended.
    ASSERT_TRUE(player.waitFinished(kHangGuard));
    // Due at 0, 1000, 2000 and 2000, 3000, 4000: the second tap runs late,
    // the third on time, in both rounds.
    EXPECT_EQ(
        times(log.performed(0)),
        (std::vector<milliseconds>{milliseconds{0}, milliseconds{1500}, milliseconds{2000},
                                   milliseconds{2000}, milliseconds{3500}, milliseconds{4000}}));
}

TEST(MacroPlayer, AFailedInstanceStopsAloneWithItsReason) {
    const Macro macro{{10, 10}, {TapAction{{1, 1}}, KeyAction{kHomeKey}, TapAction{{2, 2}}}};
    VirtualClock clock;
    Log log;
    MacroPlayer player(
        macro, {{10, 10}, {10, 10}, {10, 10}}, 2, clock,
        [&](std::size_t instance, const MacroAction& action, std::stop_token) {
            log.add({instance, action, {}});
            // Instance 1 fails on its second action in round one, so it logs two performs. The
            // others run 3 actions in each of 2 rounds, 6 in all.
            if (instance == 1 && std::holds_alternative<KeyAction>(action))
                return ActionOutcome{u"기기 연결이 끊겼습니다."};
            return ActionOutcome{};
        },
        log.finished());
    // The player finishes only once every instance has ended, including the failed one.
    ASSERT_TRUE(player.waitFinished(kHangGuard));

    EXPECT_EQ(log.performed(0).size(), 6u);
    EXPECT_EQ(log.performed(1).size(), 2u);
    EXPECT_EQ(log.performed(2).size(), 6u);
    // A failed instance keeps the action and round where it failed, and the returned text becomes
    // its reason.
    const std::vector<InstanceProgress> expected{
        {3, 2, InstancePlayState::Done, {}},
        {2, 1, InstancePlayState::Failed, u"기기 연결이 끊겼습니다."},
        {3, 2, InstancePlayState::Done, {}},
    };
    EXPECT_EQ(player.snapshot().instances, expected);
    const auto finished = log.finishedSnapshots();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].instances, expected);
}

TEST(MacroPlayer, AStuckInstanceHoldsUpNoOtherAndStopReachesItsAction) {
    const Macro macro{{10, 10},
                      {TapAction{{1, 1}}, WaitAction{milliseconds{50}}, TapAction{{2, 2}}}};
    VirtualClock clock;
    Log log;
    // Three rounds; instance 1 performs two taps per round, which is the 6 checked below.
    MacroPlayer player(macro, {{10, 10}, {10, 10}, {10, 10}}, 3, clock,
                       [&](std::size_t instance, const MacroAction& action, std::stop_token stop) {
                           log.add({instance, action, {}});
                           // Cut short by the stop, as a device command would be.
                           if (instance == 0)
                               return ActionOutcome{blockUntilStopped(stop)
                                                        ? u"중지되어 끊겼습니다."
                                                        : u"stop never came"};
                           return ActionOutcome{};
                       });
    // The stuck instance's thread may start last: its first action is waited for too.
    ASSERT_TRUE(waitForSnapshot(player, [&log](const PlaybackSnapshot& snapshot) {
        return snapshot.instances[1].state == InstancePlayState::Done &&
               snapshot.instances[2].state == InstancePlayState::Done &&
               log.performed(0).size() == 1;
    }));
    // One instance is still inside perform, so playback as a whole has not finished.
    EXPECT_FALSE(player.finished());
    EXPECT_EQ(log.performed(0).size(), 1u);
    EXPECT_EQ(log.performed(1).size(), 6u);

    // The stop reaches the token handed to instance 0's perform and ends its block.
    player.stop();
    ASSERT_TRUE(player.waitFinished(kHangGuard));
    // Perform returned a text, yet the expected state is Stopped at action 1 of round 1 with no
    // reason.
    EXPECT_EQ(player.snapshot().instances[0],
              (InstanceProgress{1, 1, InstancePlayState::Stopped, {}}));
    EXPECT_EQ(log.performed(0).size(), 1u);
}

TEST(MacroPlayer, StopEndsALongWaitAtOnce) {
    // A real clock and a wait of kLongestWait: if the stop did not cut the wait short,
    // waitFinished would hit the hang guard.
    const Macro macro{{10, 10}, {TapAction{{1, 1}}, WaitAction{kLongestWait}, TapAction{{2, 2}}}};
    SteadyPlaybackClock clock;
    Log log;
    MacroPlayer player(
        macro, {{10, 10}, {20, 20}}, 1, clock,
        [&](std::size_t instance, const MacroAction& action, std::stop_token) {
            log.add({instance, action, {}});
            return ActionOutcome{};
        },
        log.finished());
    ASSERT_TRUE(waitForSnapshot(player, [](const PlaybackSnapshot& snapshot) {
        // Action 2 is the wait, so both instances have performed their first tap and are sleeping.
        return snapshot.instances[0].action == 2 && snapshot.instances[1].action == 2;
    }));
    player.stop();
    ASSERT_TRUE(player.waitFinished(kHangGuard));
    // Only the two first taps reached perform; neither second tap ran after the stop.
    EXPECT_EQ(log.count(), 2u);
    for (const InstanceProgress& progress : player.snapshot().instances)
        EXPECT_EQ(progress, (InstanceProgress{2, 1, InstancePlayState::Stopped, {}}));
    EXPECT_EQ(log.finishedSnapshots().size(), 1u);
}

TEST(MacroPlayer, NoRoundCountRepeatsUntilStopped) {
    const Macro macro{{10, 10}, {TapAction{{1, 1}}, WaitAction{milliseconds{10}}}};
    VirtualClock clock;
    Log log;
    constexpr std::size_t kBlockedOn = 6;
    // A round count of 0 means playback repeats until stopped.
    MacroPlayer player(macro, {{10, 10}}, 0, clock,
                       [&](std::size_t instance, const MacroAction& action, std::stop_token stop) {
                           log.add({instance, action, clock.sinceStart()});
                           // There is a single instance, so the sixth perform overall is its sixth
                           // tap, which blocks until the stop.
                           if (log.count() == kBlockedOn)
                               blockUntilStopped(stop);
                           return ActionOutcome{};
                       });
    ASSERT_TRUE(log.waitForCount(kBlockedOn));
    EXPECT_FALSE(player.finished());
    player.stop();
    ASSERT_TRUE(player.waitFinished(kHangGuard));

    // Each round is a tap and then a 10 ms wait, so the taps land 10 ms apart on the virtual
    // clock.
    EXPECT_EQ(times(log.performed(0)),
              (std::vector<milliseconds>{milliseconds{0}, milliseconds{10}, milliseconds{20},
                                         milliseconds{30}, milliseconds{40}, milliseconds{50}}));
    const PlaybackSnapshot last = player.snapshot();
    // The snapshot's rounds stays 0, meaning until stopped, while the instance shows it is in its
    // sixth round.
    EXPECT_EQ(last.rounds, 0);
    EXPECT_EQ(last.instances[0], (InstanceProgress{1, 6, InstancePlayState::Stopped, {}}));
}

TEST(MacroPlayer, EachInstanceGetsTheActionsScaledToItsScreen) {
    const Macro macro{{1080, 2400},
                      {TapAction{{540, 1200}}, SwipeAction{{0, 0}, {1079, 2399}, milliseconds{300}},
                       LongPressAction{{1, 1}, milliseconds{700}}, KeyAction{kAppSwitchKey},
                       TextAction{u"abc"}}};
    // Each instance scales by its own screen against the macro's 1080x2400. For example, 540x1200
    // halves every coordinate and 1440x3200 multiplies them by 4/3.
    const std::vector<PixelSize> screens{{1080, 2400}, {540, 1200}, {1440, 3200}, {720, 1280}};
    VirtualClock clock;
    Log log;
    MacroPlayer player(macro, screens, 1, clock,
                       [&](std::size_t instance, const MacroAction& action, std::stop_token) {
                           log.add({instance, action, {}});
                           return ActionOutcome{};
                       });
    ASSERT_TRUE(player.waitFinished(kHangGuard));

    struct Expected {
        PixelPoint tap;
        PixelPoint swipeEnd;
        PixelPoint press;
    };
    // Half of 1079 is 539.5, and the expected end is 539, the last column of a 540-wide screen.
    // The press at (1,1) scales to values below 1 on the smaller screens, yet is expected at
    // (1,1). Durations, the key and the text are handed unchanged.
    const Expected expected[] = {
        {{540, 1200}, {1079, 2399}, {1, 1}},
        {{270, 600}, {539, 1199}, {1, 1}}, // 0.5 rounds up
        {{720, 1600}, {1439, 3199}, {1, 1}},
        {{360, 640}, {719, 1279}, {1, 1}},
    };
    for (std::size_t i = 0; i < screens.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<MacroAction> handed;
        for (const Performed& p : log.performed(i))
            handed.push_back(p.action);
        EXPECT_EQ(handed, (std::vector<MacroAction>{
                              TapAction{expected[i].tap},
                              SwipeAction{{0, 0}, expected[i].swipeEnd, milliseconds{300}},
                              LongPressAction{expected[i].press, milliseconds{700}},
                              KeyAction{kAppSwitchKey}, TextAction{u"abc"}}));
    }
}

TEST(MacroPlayer, WithoutAScreenSizeOrActionsThereIsNothingToPlay) {
    VirtualClock clock;
    Log log;
    const auto perform = [&](std::size_t instance, const MacroAction& action, std::stop_token) {
        log.add({instance, action, {}});
        return ActionOutcome{};
    };
    // An instance of unknown size fails at once; the other plays.
    {
        const Macro macro{{10, 10}, {TapAction{{5, 5}}}};
        // A 0x0 screen fails before its first action, at action 0 of round 1, while the sized
        // instance plays on.
        MacroPlayer player(macro, {{0, 0}, {10, 10}}, 1, clock, perform, log.finished());
        ASSERT_TRUE(player.waitFinished(kHangGuard));
        EXPECT_EQ(player.snapshot().instances,
                  (std::vector<InstanceProgress>{
                      {0, 1, InstancePlayState::Failed, strings::kMacroNoScreenSize},
                      {1, 1, InstancePlayState::Done, {}}}));
        EXPECT_EQ(log.performed(1).size(), 1u);
    }
    // Nothing reaches an instance: one pass, not rounds without end.
    {
        const Macro macro{{10, 10}, {WaitAction{milliseconds{0}}}};
        // The only action is a zero wait, so no perform ever happens; even with rounds set to 0
        // the player finishes after one pass.
        MacroPlayer player(macro, {{10, 10}}, 0, clock, perform, log.finished());
        ASSERT_TRUE(player.waitFinished(kHangGuard));
        EXPECT_EQ(player.snapshot().instances[0].state, InstancePlayState::Done);
    }
    // No instance: finished before the constructor returns.
    {
        // With no instances the finished callback has already run, so this is the third snapshot
        // counted below.
        MacroPlayer player(Macro{{10, 10}, {TapAction{}}}, {}, 1, clock, perform, log.finished());
        EXPECT_TRUE(player.finished());
    }
    EXPECT_EQ(log.finishedSnapshots().size(), 3u);
    // Neither an instance without a size nor a wait reaches perform.
    EXPECT_TRUE(log.performed(0).empty());
}

TEST(MacroPlayer, RoundsOutsideTheirRangeAreRefused) {
    VirtualClock clock;
    const auto perform = [](std::size_t, const MacroAction&, std::stop_token) {
        return ActionOutcome{};
    };
    // The valid range is 0 to kMostRounds inclusive; checking rounds throws before any playback
    // starts.
    for (const int rounds : {-1, kMostRounds + 1})
        EXPECT_THROW(MacroPlayer(Macro{}, {{1, 1}}, rounds, clock, perform), std::invalid_argument);
    // The upper bound is accepted, and with only a wait on the virtual clock all those rounds
    // finish without real delay.
    MacroPlayer most(Macro{{1, 1}, {WaitAction{}}}, {{1, 1}}, kMostRounds, clock, perform);
    EXPECT_TRUE(most.waitFinished(kHangGuard));
}

TEST(MacroPlayer, ProgressShowsTheInstanceFurthestBehind) {
    using State = InstancePlayState;
    struct Case {
        const char* name;
        std::vector<InstanceProgress> instances;
        int rounds;
        Text text;
    };
    // Among instances that are playing, the earliest round is chosen, then the lowest action. With
    // none playing, the one furthest ahead is shown. A round count of 0 drops the total, and no
    // instances gives empty text.
    const Case cases[] = {
        {"one instance", {{3, 2, State::Playing, {}}}, 10, u"동작 3/120, 2/10회"},
        {"the one behind among those playing",
         {{100, 2, State::Playing, {}}, {5, 2, State::Playing, {}}, {1, 1, State::Failed, u"x"}},
         10,
         u"동작 5/120, 2/10회"},
        {"an earlier round is further behind",
         {{1, 3, State::Playing, {}}, {119, 2, State::Playing, {}}},
         10,
         u"동작 119/120, 2/10회"},
        {"none playing: the one furthest ahead",
         {{120, 10, State::Done, {}}, {4, 1, State::Failed, u"x"}},
         10,
         u"동작 120/120, 10/10회"},
        {"until stopped", {{7, 31, State::Playing, {}}}, 0, u"동작 7/120, 31회"},
        {"no instances", {}, 10, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot is built from the instances, 120 actions in the macro, the case's round
        // count, and not finished.
        EXPECT_EQ(playbackProgressText({c.instances, 120, c.rounds, false}), c.text);
    }
}

TEST(SteadyPlaybackClock, SleepsToTheDeadlineUnlessStopped) {
    SteadyPlaybackClock clock;
    std::stop_source source;
    const PlaybackTime before = clock.now();
    // A deadline already past returns true at once.
    EXPECT_TRUE(clock.sleepUntil(before - milliseconds{1}, source.get_token()));
    const PlaybackTime deadline = clock.now() + milliseconds{5};
    EXPECT_TRUE(clock.sleepUntil(deadline, source.get_token()));
    EXPECT_GE(clock.now(), deadline);

    source.request_stop();
    // Once stopped, every sleep returns false, even one whose deadline has passed.
    EXPECT_FALSE(clock.sleepUntil(clock.now() + std::chrono::hours{24}, source.get_token()));
    EXPECT_FALSE(clock.sleepUntil(before, source.get_token()));

    // A stop while asleep wakes it.
    std::stop_source later;
    // The jthread joins when it leaves scope, so the stop source it uses stays alive until then.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(milliseconds{20});
        later.request_stop();
    });
    // Only the stop can end a sleep until PlaybackTime::max, so returning false here shows the
    // wakeup works.
    EXPECT_FALSE(clock.sleepUntil(PlaybackTime::max(), later.get_token()));
}

} // namespace
} // namespace tapdeck
