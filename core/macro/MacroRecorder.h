#pragma once
// Builds a macro from what the screen window sends while recording, with the
// waits between the actions taken from the times the window passes in.

#include "core/macro/MacroFile.h"

#include <chrono>
#include <cstddef>

namespace tapdeck {

class MacroRecorder {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Starts a new recording on a screen of that size (dropping any earlier
    // one); the first action's wait counts from at.
    void start(PixelSize screen, TimePoint at);

    // Records action, begun at at (a swipe's or long press's start), after a
    // wait for the time since the previous action ended; a gap under 1 ms
    // adds no wait, one over a day several. The action is made fit for the
    // file: points kept inside the screen, durations within their bounds,
    // control characters taken out of a text. False, with nothing recorded,
    // when not recording, for a text left empty, or when the file would
    // exceed its bounds.
    bool add(MacroAction action, TimePoint at);

    // Ends the recording and gives it; the time after the last action is not
    // kept, as the next round's first wait already stands for it.
    [[nodiscard]] Macro stop();

    [[nodiscard]] bool recording() const { return m_recording; }

private:
    Macro m_macro;
    TimePoint m_previousEnd{};
    std::size_t m_bytes = 0;
    bool m_recording = false;
};

} // namespace tapdeck
