/*
 * Plays a macro on several instances at once, one thread each. The constructor turns the actions
 * into offsets within a round and a round length, and scales a copy of the actions for each
 * instance's screen. It then starts play for each instance that has a screen size. play sleeps on
 * the clock until each action is due, counted from m_start, and hands non-wait actions to perform.
 * Each instance ends in end, which counts m_playing down under m_mutex. The one that brings it to
 * zero calls finish, which runs the finished callback and then sets m_done.
 */
#include "core/macro/MacroPlayer.h"

#include "core/dialogs/Strings.h"
#include "core/input/ScreenScaling.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace tapdeck {

namespace {

using std::chrono::milliseconds;

bool hasScreen(PixelSize size) {
    return size.width > 0 && size.height > 0;
}

Text number(std::size_t value) {
    return fromAscii(std::to_string(value));
}

} // namespace

PlaybackTime SteadyPlaybackClock::now() {
    return std::chrono::steady_clock::now();
}

bool SteadyPlaybackClock::sleepUntil(PlaybackTime deadline, std::stop_token stop) {
    // Nothing ever notifies these; they exist only so that condition_variable_any's wait with a
    // stop token can be cut short by a stop request.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // In steps of an hour, so that a far deadline never overflows the
    // library's own arithmetic on it.
    while (!stop.stop_requested()) {
        const PlaybackTime now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        const PlaybackTime step =
            deadline - now > std::chrono::hours{1} ? now + std::chrono::hours{1} : deadline;
        // With a predicate that is always false, the wait ends only at step or on a stop request;
        // the loop then checks the stop and the clock again.
        woken.wait_until(lock, stop, step, [] { return false; });
    }
    return false;
}

MacroAction scaledAction(const MacroAction& action, PixelSize from, PixelSize to) {
    MacroAction scaled = action;
    if (auto* tap = std::get_if<TapAction>(&scaled)) {
        tap->at = scaledPoint(tap->at, from, to);
    } else if (auto* swipe = std::get_if<SwipeAction>(&scaled)) {
        swipe->from = scaledPoint(swipe->from, from, to);
        swipe->to = scaledPoint(swipe->to, from, to);
    } else if (auto* press = std::get_if<LongPressAction>(&scaled)) {
        press->at = scaledPoint(press->at, from, to);
    }
    return scaled;
}

Text playbackProgressText(const PlaybackSnapshot& snapshot) {
    const auto place = [](const InstanceProgress& progress) {
        // Round is compared first, then action, so (round 1, action 90) counts as behind (round 2,
        // action 5).
        return std::make_tuple(progress.round, progress.action);
    };
    const InstanceProgress* shown = nullptr;
    for (const InstanceProgress& progress : snapshot.instances) {
        if (progress.state == InstancePlayState::Playing &&
            (!shown || place(progress) < place(*shown)))
            shown = &progress;
    }
    // When no instance is still playing, the one furthest ahead is shown, which tells how far the
    // playback got.
    if (!shown) {
        for (const InstanceProgress& progress : snapshot.instances) {
            if (!shown || place(progress) > place(*shown))
                shown = &progress;
        }
    }
    if (!shown)
        return {};
    const Text action = number(shown->action);
    const Text actions = number(snapshot.actionCount);
    const Text round = number(static_cast<std::size_t>(shown->round));
    if (snapshot.rounds == 0)
        return strings::format(strings::kMacroProgressEndless, action, actions, round);
    return strings::format(strings::kMacroProgress, action, actions, round,
                           number(static_cast<std::size_t>(snapshot.rounds)));
}

MacroPlayer::MacroPlayer(const Macro& macro, std::vector<PixelSize> instanceScreens, int rounds,
                         PlaybackClock& clock, Perform perform, Finished finished)
    : m_rounds(rounds), m_clock(clock), m_perform(std::move(perform)),
      m_finished(std::move(finished)) {
    if (rounds < 0 || rounds > kMostRounds)
        throw std::invalid_argument("rounds outside 0..kMostRounds");

    milliseconds offset{0};
    // Each offset is the sum of the durations before that action. For example, tap, wait 800,
    // swipe of 300, tap give offsets 0, 0, 800, 1100 and a round length of 1100 ms.
    for (const MacroAction& action : macro.actions) {
        m_offsets.push_back(offset);
        offset += actionDuration(action);
        m_anyPerformed = m_anyPerformed || !std::holds_alternative<WaitAction>(action);
    }
    m_roundLength = offset;

    // An instance without a screen size is Failed here and gets no thread.
    m_progress.resize(instanceScreens.size());
    m_actions.resize(instanceScreens.size());
    for (std::size_t i = 0; i < instanceScreens.size(); ++i) {
        if (!hasScreen(instanceScreens[i])) {
            m_progress[i].state = InstancePlayState::Failed;
            m_progress[i].failure = strings::kMacroNoScreenSize;
            continue;
        }
        for (const MacroAction& action : macro.actions)
            m_actions[i].push_back(scaledAction(action, macro.screen, instanceScreens[i]));
        ++m_playing;
    }

    m_start = m_clock.now();
    if (m_playing == 0) {
        finish();
        return;
    }
    // m_playing is counted in full before any thread starts, so an instance that ends at once
    // cannot bring it to zero while others are still to be started.
    for (std::size_t i = 0; i < instanceScreens.size(); ++i) {
        if (m_progress[i].state == InstancePlayState::Playing)
            m_threads.emplace_back([this, i] { play(i, m_stop.get_token()); });
    }
}

MacroPlayer::~MacroPlayer() {
    // The threads take their token from m_stop rather than from their own jthread, so this request
    // is what wakes them before the joins.
    stop();
    for (std::jthread& thread : m_threads)
        thread.join();
}

void MacroPlayer::stop() {
    m_stop.request_stop();
}

PlaybackSnapshot MacroPlayer::snapshot() const {
    const std::lock_guard lock(m_mutex);
    return {m_progress, m_offsets.size(), m_rounds, m_done};
}

bool MacroPlayer::finished() const {
    const std::lock_guard lock(m_mutex);
    return m_done;
}

bool MacroPlayer::waitFinished(milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // m_done is set only after the finished callback returns, so true here means the callback has
    // run.
    return m_ended.wait_for(lock, limit, [this] { return m_done; });
}

PlaybackTime MacroPlayer::dueAt(milliseconds fromStart) const {
    // Saturates, as rounds without end of a day-long macro would overflow.
    const auto room = std::chrono::floor<milliseconds>(PlaybackTime::max() - m_start);
    // With the largest time point as deadline, sleepUntil keeps waiting in hour-long steps until a
    // stop request.
    return fromStart >= room ? PlaybackTime::max() : m_start + fromStart;
}

void MacroPlayer::play(std::size_t instance, std::stop_token stop) {
    const std::vector<MacroAction>& actions = m_actions[instance];
    // Nothing to repeat without an action that reaches the instance.
    const int rounds = m_anyPerformed ? m_rounds : 1;
    const auto room = std::chrono::floor<milliseconds>(PlaybackTime::max() - m_start);
    for (int round = 0; rounds == 0 || round < rounds; ++round) {
        // round times the round length is formed only when it fits in room; past that point the
        // round starts at room, and the min below keeps each due time within it too. For example,
        // round 3 of an 1100 ms macro starts 3300 ms after m_start.
        const milliseconds roundStart = m_roundLength.count() > 0 && round > room / m_roundLength
                                            ? room
                                            : round * m_roundLength;
        for (std::size_t i = 0; i < actions.size(); ++i) {
            // This is set before sleeping, so the progress shows the action being waited for.
            setProgress(instance, i + 1, round + 1);
            const MacroAction& action = actions[i];
            const milliseconds due = std::min(roundStart + m_offsets[i], room);
            if (const auto* wait = std::get_if<WaitAction>(&action)) {
                // A wait starts at its offset and runs for its duration, so the sleep lasts to its
                // end; nothing is handed to perform.
                if (!m_clock.sleepUntil(dueAt(due + wait->duration), stop))
                    return end(instance, InstancePlayState::Stopped);
                continue;
            }
            // A due time already past returns at once, which is how a late instance catches up.
            if (!m_clock.sleepUntil(dueAt(due), stop) || stop.stop_requested())
                return end(instance, InstancePlayState::Stopped);
            ActionOutcome outcome = m_perform(instance, action, stop);
            // An action cut short by the stop is no failure of the instance.
            if (stop.stop_requested())
                return end(instance, InstancePlayState::Stopped);
            if (outcome.failure)
                return end(instance, InstancePlayState::Failed, std::move(*outcome.failure));
        }
    }
    end(instance, InstancePlayState::Done);
}

void MacroPlayer::setProgress(std::size_t instance, std::size_t action, int round) {
    const std::lock_guard lock(m_mutex);
    m_progress[instance].action = action;
    m_progress[instance].round = round;
}

void MacroPlayer::end(std::size_t instance, InstancePlayState state, Text failure) {
    {
        const std::lock_guard lock(m_mutex);
        m_progress[instance].state = state;
        m_progress[instance].failure = std::move(failure);
        if (--m_playing > 0)
            return;
    }
    // finish runs outside the lock because it takes m_mutex itself through snapshot, and the mutex
    // is not recursive.
    finish();
}

void MacroPlayer::finish() {
    PlaybackSnapshot last = snapshot();
    last.finished = true;
    if (m_finished)
        m_finished(last);
    {
        const std::lock_guard lock(m_mutex);
        // m_done is set after the callback, so finished() and waitFinished() report true only once
        // the callback has returned.
        m_done = true;
    }
    m_ended.notify_all();
}

} // namespace tapdeck
