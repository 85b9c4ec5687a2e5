#pragma once
// The screen window's behaviour: the live screen of the first selected
// instance, and what the user does on the screen (clicks, drags, long
// presses, the wheel, the keys, a text) sent to every selected instance at
// its own scale, without ever making the window wait.

#include "core/input/DeviceAction.h"
#include "core/input/InstanceQueues.h"
#include "core/input/PointerGesture.h"
#include "core/live/LiveFeed.h"
#include "core/macro/MacroPlayer.h"
#include "core/macro/MacroRecorder.h"
#include "core/ports/FileStore.h"
#include "core/ports/MessageBox.h"
#include "core/ports/ScreenPreview.h"
#include "core/ports/ToolRunner.h"
#include "core/ports/WindowPost.h"
#include "core/ui/MainDialog.h"
#include "core/ui/ScreenEvents.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tapdeck {

// How long one gesture, key or text may take on an instance: a long swipe
// lasts five seconds; the rest only catches an instance that stopped
// answering.
inline constexpr std::chrono::seconds kGestureTimeLimit{30};

struct ScreenSessionPorts {
    MainDialog& dialog;
    ScreenPreview& preview;
    ToolRunner& runner;
    WindowPost& window;
    // Macro files, in the working folder unless the user picks another.
    FileStore& files;
    // The box that lists the instances a macro failed on.
    MessageBox& messages;
};

struct ScreenSessionSettings {
    // The system's double-click time.
    std::chrono::milliseconds doubleClickInterval{500};
};

class ScreenSession final : public ScreenEvents, public ScreenFollower {
public:
    explicit ScreenSession(ScreenSessionPorts ports, ScreenSessionSettings settings = {});
    ScreenSession(const ScreenSession&) = delete;
    ScreenSession& operator=(const ScreenSession&) = delete;
    ~ScreenSession() override;

    // ScreenEvents, from the window.
    void pointerPressed(PixelPoint pixel, PixelSize image, double imagePixelsPerViewPixel,
                        TimePoint at) override;
    void pointerMoved(PixelPoint pixel, TimePoint at) override;
    void pointerReleased(PixelPoint pixel, TimePoint at) override;
    void pointerCancelled() override;
    void wheelTurned(int steps, PixelPoint pixel, PixelSize image, TimePoint at) override;
    void liveToggled(bool live) override;
    void keyClicked(DeviceKey key) override;
    void textSent(TextView text) override;
    void recordClicked() override;
    void stopClicked() override;
    void playClicked() override;
    void onScreenChanged(bool onScreen) override;
    void frameShown() override;

    // ScreenFollower, from the main dialog.
    void selectionChanged() override;
    void previewOpened() override;
    void captureShown() override;

    // Each instance's screen size as far as known: from its frames, or
    // asked once ("wm size"). From any thread.
    class Sizes {
    public:
        [[nodiscard]] std::optional<PixelSize> of(const Text& serial);
        void note(const Text& serial, PixelSize size);

    private:
        std::mutex m_mutex;
        std::map<Text, PixelSize> m_sizes;
    };

private:
    void setLive(bool live);
    void updateFeed();
    // at: when the gesture ended (a swipe or long press began at the press).
    void gestureMade(const std::optional<Gesture>& made, TimePoint at);
    // To every selected instance, scaled from the screen it was made on;
    // false when it was dropped.
    bool send(const DeviceAction& action, PixelSize madeOn);
    // Sent, and recorded while recording; begunAt: when the gesture began.
    void act(const DeviceAction& action, TimePoint begunAt);
    // Runs the action on serial, scaled to its screen; nullopt when it ran,
    // else what the user is told. On the instance's own thread.
    [[nodiscard]] std::optional<Text> runOn(const Text& serial, const DeviceAction& action,
                                            PixelSize madeOn);
    // The screen a recording's points are pixels of: the frame or image
    // shown, else the first selected instance's as far as known.
    [[nodiscard]] std::optional<PixelSize> recordingScreen();
    void saveRecording(Macro macro);
    [[nodiscard]] std::optional<Macro> macroToPlay();
    void play(const Macro& macro, int rounds);
    void showProgress();
    void playbackEnded();
    void showFrame(const Text& serial, const LiveFrame& frame);
    void showProblem(const Text& serial, const RunResult& result);
    void tellFailure(const Text& serial, const RunResult& result);
    [[nodiscard]] Text frameTitle(const Text& serial) const;

    ScreenSessionPorts m_ports;
    ScreenSessionSettings m_settings;
    PointerGesture m_pointer;
    TimePoint m_pressedAt{};
    double m_viewScale = 1.0;
    bool m_live = false;
    bool m_onScreen = false;
    // The size of the image the user works on: the frame or capture shown.
    PixelSize m_imageSize;
    // The live instance's last frame size, for the status line.
    PixelSize m_frameSize;
    Sizes m_sizes;
    MacroRecorder m_recorder;
    std::size_t m_recorded = 0;
    // Recorded and not saved: what 재생 plays without asking for a file.
    std::optional<Macro> m_unsaved;
    std::vector<Text> m_playing;
    // 정지 was clicked: the player winds down, its progress no longer shown.
    bool m_stopping = false;
    SteadyPlaybackClock m_clock;
    // Progress posted to the window and not yet shown: no more is posted.
    std::atomic<bool> m_progressPosted = false;
    // Last: their threads go before what they use.
    std::unique_ptr<MacroPlayer> m_player;
    InstanceQueues m_queues;
    LiveFeed m_feed;
};

} // namespace tapdeck
