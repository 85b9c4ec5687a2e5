#pragma once
// Plays a macro on several instances at once, each on its own thread and its
// own timeline, so that a slow or failed instance never holds up the others.
//
// Each action is due at its offset from the start of its round: the waits
// and the swipes' and long presses' durations before it. Round r starts at
// the playback's start plus r times the macro's length, so lateness never
// adds up: an instance that is behind runs its late actions at once and is
// back on time at the next action that is not yet due.

#include "core/macro/MacroFile.h"
#include "core/text/Text.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace tapdeck {

using PlaybackTime = std::chrono::steady_clock::time_point;

// Time as playback sees it.
class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    [[nodiscard]] virtual PlaybackTime now() = 0;
    // Returns true at deadline (at once when it has passed), false as soon as
    // stop is requested, also before the deadline.
    virtual bool sleepUntil(PlaybackTime deadline, std::stop_token stop) = 0;
};

// The steady clock, woken by a stop request at once.
class SteadyPlaybackClock final : public PlaybackClock {
public:
    [[nodiscard]] PlaybackTime now() override;
    bool sleepUntil(PlaybackTime deadline, std::stop_token stop) override;
};

struct ActionOutcome {
    // Why the instance cannot go on; none when the action ran.
    std::optional<Text> failure;
};

// The action with its points at the same relative place on a screen of
// size to (core/input/ScreenScaling.h); keys, texts and durations stay.
[[nodiscard]] MacroAction scaledAction(const MacroAction& action, PixelSize from, PixelSize to);

enum class InstancePlayState { Playing, Done, Failed, Stopped };

struct InstanceProgress {
    // 1-based place in the macro's actions of the one being run or waited
    // for (waits included); 0 before the first.
    std::size_t action = 0;
    // 1-based.
    int round = 1;
    InstancePlayState state = InstancePlayState::Playing;
    // Why, when Failed.
    Text failure;
    friend bool operator==(const InstanceProgress&, const InstanceProgress&) = default;
};

struct PlaybackSnapshot {
    // In the order of the instances given.
    std::vector<InstanceProgress> instances;
    std::size_t actionCount = 0;
    // 0: until stopped.
    int rounds = 0;
    // Every instance has ended.
    bool finished = false;
};

// The status line's "동작 3/120, 2/10회" for the instance furthest behind
// among those still playing, or when none is, the furthest ahead; empty
// without instances.
[[nodiscard]] Text playbackProgressText(const PlaybackSnapshot& snapshot);

inline constexpr int kMostRounds = 9999;

class MacroPlayer {
public:
    // Runs one action (never a wait) on an instance, already scaled to its
    // screen, and returns when the instance has run it. Called from each
    // instance's own thread, so for several instances at once; stop is
    // requested when the playback is stopped.
    using Perform = std::function<ActionOutcome(std::size_t instance, const MacroAction& action,
                                                std::stop_token stop)>;
    // Called once, from the thread of the instance that ended last (or from
    // the constructor when none plays), with the final snapshot. It must not
    // destroy the player.
    using Finished = std::function<void(const PlaybackSnapshot&)>;

    // Starts playing at once on each instance, whose screen sizes are given
    // in order: rounds times, or until stopped for 0. An instance without a
    // screen size fails at once. Throws std::invalid_argument for rounds
    // outside 0..kMostRounds. clock outlives the player.
    MacroPlayer(const Macro& macro, std::vector<PixelSize> instanceScreens, int rounds,
                PlaybackClock& clock, Perform perform, Finished finished = {});
    // Stops every instance and waits for each to end.
    ~MacroPlayer();
    MacroPlayer(const MacroPlayer&) = delete;
    MacroPlayer& operator=(const MacroPlayer&) = delete;

    // Asks every instance to stop, waking each from its wait; returns at
    // once. An action already handed to perform ends as perform decides.
    void stop();

    [[nodiscard]] PlaybackSnapshot snapshot() const;
    // When the first round started: every action is due counted from here.
    [[nodiscard]] PlaybackTime started() const { return m_start; }
    [[nodiscard]] bool finished() const;
    // Waits, in real time, until every instance has ended and the finished
    // callback has returned, or limit has passed; true when finished.
    [[nodiscard]] bool waitFinished(std::chrono::milliseconds limit) const;

private:
    void play(std::size_t instance, std::stop_token stop);
    void end(std::size_t instance, InstancePlayState state, Text failure = {});
    void setProgress(std::size_t instance, std::size_t action, int round);
    [[nodiscard]] PlaybackTime dueAt(std::chrono::milliseconds fromStart) const;
    void finish();

    std::vector<std::vector<MacroAction>> m_actions; // per instance, scaled
    std::vector<std::chrono::milliseconds> m_offsets;
    std::chrono::milliseconds m_roundLength{};
    bool m_anyPerformed = false;
    int m_rounds = 0;
    PlaybackClock& m_clock;
    Perform m_perform;
    Finished m_finished;
    PlaybackTime m_start;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    std::vector<InstanceProgress> m_progress;
    std::size_t m_playing = 0;
    bool m_done = false;

    // One source for every instance, so that stop() is safe from any thread,
    // perform included, even while the threads are being started.
    std::stop_source m_stop;
    // Last, so that the threads end before anything they use.
    std::vector<std::jthread> m_threads;
};

} // namespace tapdeck
