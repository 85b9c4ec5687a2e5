#pragma once
// The live screen's frames from one instance: one frame in flight, the next
// asked for once the last has been shown, nothing asked while the feed is
// not wanted (live off, the window off the screen) or follows no instance.
// Raw frames are turned into pixels here; a device whose raw frames are not
// understood is asked for PNG from then on.

#include "core/adb/RunResult.h"
#include "core/ports/ScreenPreview.h"
#include "core/ports/ToolRunner.h"
#include "core/ports/WindowPost.h"
#include "core/text/Text.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tapdeck {

// How long one frame may take before the feed says so and tries again.
inline constexpr std::chrono::seconds kFrameTimeLimit{10};
// After a frame that did not come, the pause before the next try.
inline constexpr std::chrono::milliseconds kFrameRetryPause{1000};

class LiveFeed {
public:
    // Both are called on the window's thread, through the window post.
    using FrameShow = std::function<void(const Text& serial, const LiveFrame& frame)>;
    using ProblemShow = std::function<void(const Text& serial, const RunResult& result)>;

    LiveFeed(ToolRunner& runner, WindowPost& window, FrameShow showFrame, ProblemShow showProblem);
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;
    // Stops the worker; a frame under way is waited for (within its limit).
    ~LiveFeed();

    // From the window's thread. The instance whose screen is wanted; empty
    // for none. A frame of another instance still under way is not shown.
    void follow(const Text& serial);
    void setWanted(bool wanted);
    // The frame last handed to FrameShow has been painted: the next is asked.
    void frameShown(std::chrono::steady_clock::time_point at);
    // Frames painted over the last second.
    [[nodiscard]] std::size_t framesPerSecond(std::chrono::steady_clock::time_point now);

private:
    void work(std::stop_token stop);
    // A frame's bytes as something to show; false when they are no frame.
    [[nodiscard]] bool toFrame(const std::string& bytes, bool png, LiveFrame& frame);
    [[nodiscard]] std::shared_ptr<std::vector<std::uint32_t>> freeBuffer();

    ToolRunner& m_runner;
    WindowPost& m_window;
    FrameShow m_showFrame;
    ProblemShow m_showProblem;

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    Text m_serial;
    // Raised at every follow, so that a late frame of the one before is
    // known for what it is.
    std::uint64_t m_generation = 0;
    bool m_wanted = false;
    bool m_inFlight = false;
    // Serials whose raw frames were not understood.
    std::vector<Text> m_pngOnly;

    // Two buffers in turn: the window may still hold the last one.
    std::shared_ptr<std::vector<std::uint32_t>> m_buffers[2];

    std::deque<std::chrono::steady_clock::time_point> m_shownTimes; // window thread only
    std::jthread m_worker;
};

} // namespace tapdeck
