#include "core/ui/ScreenSession.h"

#include "core/dialogs/Strings.h"
#include "core/input/DeviceCommands.h"
#include "core/input/DeviceText.h"
#include "core/input/ScreenScaling.h"
#include "core/preview/PreviewTexts.h"
#include "core/ui/SerialText.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <type_traits>

namespace tapdeck {

namespace {

using Clock = std::chrono::steady_clock;

Text number(std::size_t value) {
    return fromAscii(std::to_string(value));
}

Text sizeText(PixelSize size) {
    return number(std::size_t(size.width)) + u" × " + number(std::size_t(size.height));
}

bool known(PixelSize size) {
    return size.width > 0 && size.height > 0;
}

// What a macro's action sends; a wait sends nothing.
std::optional<DeviceAction> sentAction(const MacroAction& action) {
    return std::visit(
        [](const auto& made) -> std::optional<DeviceAction> {
            if constexpr (std::is_same_v<std::decay_t<decltype(made)>, WaitAction>)
                return std::nullopt;
            else
                return made;
        },
        action);
}

} // namespace

std::optional<PixelSize> ScreenSession::Sizes::of(const Text& serial) {
    const std::scoped_lock lock(m_mutex);
    const auto found = m_sizes.find(serial);
    return found == m_sizes.end() ? std::nullopt : std::optional(found->second);
}

void ScreenSession::Sizes::note(const Text& serial, PixelSize size) {
    const std::scoped_lock lock(m_mutex);
    m_sizes[serial] = size;
}

ScreenSession::ScreenSession(ScreenSessionPorts ports, ScreenSessionSettings settings)
    : m_ports(ports), m_settings(settings), m_pointer(settings.doubleClickInterval),
      m_feed(
          ports.runner, ports.window,
          [this](const Text& serial, const LiveFrame& frame) { showFrame(serial, frame); },
          [this](const Text& serial, const RunResult& result) { showProblem(serial, result); }) {
    m_ports.dialog.followWith(*this);
}

ScreenSession::~ScreenSession() = default;

// --- the live screen ---------------------------------------------------------

void ScreenSession::setLive(bool live) {
    m_live = live;
    m_ports.preview.setLive(live);
    if (!live)
        m_ports.preview.setLiveStatus({});
    updateFeed();
}

void ScreenSession::updateFeed() {
    const std::vector<Text>& selection = m_ports.dialog.selection();
    m_feed.follow(selection.empty() ? Text() : selection.front());
    m_feed.setWanted(m_live && m_onScreen);
}

void ScreenSession::liveToggled(bool live) {
    if (live && m_ports.dialog.selection().empty()) {
        // Nothing to watch: the toggle goes back and says why.
        m_ports.preview.setLive(false);
        m_ports.preview.tell(strings::kNothingSelected);
        return;
    }
    setLive(live);
}

void ScreenSession::previewOpened() {
    m_onScreen = m_ports.preview.isOpen();
    setLive(!m_ports.dialog.selection().empty());
}

void ScreenSession::captureShown() {
    m_onScreen = m_ports.preview.isOpen();
    setLive(false);
}

void ScreenSession::selectionChanged() {
    if (m_live && m_ports.dialog.selection().empty()) {
        setLive(false);
        return;
    }
    updateFeed();
}

void ScreenSession::onScreenChanged(bool onScreen) {
    m_onScreen = onScreen;
    updateFeed();
}

void ScreenSession::showFrame(const Text& serial, const LiveFrame& frame) {
    if (!m_live)
        return;
    m_frameSize = frame.size;
    if (known(frame.size))
        m_sizes.note(serial, frame.size);
    m_ports.preview.showFrame(frame, frameTitle(serial));
}

void ScreenSession::frameShown() {
    const Clock::time_point now = Clock::now();
    m_feed.frameShown(now);
    if (m_live)
        m_ports.preview.setLiveStatus(strings::format(
            strings::kLiveRate, number(m_feed.framesPerSecond(now)), sizeText(m_frameSize)));
}

void ScreenSession::showProblem(const Text& serial, const RunResult& result) {
    if (!m_live)
        return;
    const std::optional<Text> reason = m_ports.dialog.failureText(result);
    m_ports.preview.tell(
        strings::format(strings::kLiveFailed, shownSerial(serial), reason.value_or(Text())));
}

Text ScreenSession::frameTitle(const Text& serial) const {
    const bool several = m_ports.dialog.selection().size() > 1;
    return previewTitle(m_ports.dialog.settings().title, several ? shownSerial(serial) : Text());
}

// --- what the user does on the screen ------------------------------------------

void ScreenSession::pointerPressed(PixelPoint pixel, PixelSize image,
                                   double imagePixelsPerViewPixel, TimePoint at) {
    m_imageSize = image;
    m_viewScale = imagePixelsPerViewPixel;
    m_pointer.setView({image, imagePixelsPerViewPixel});
    m_pointer.press(pixel, at);
    m_pressedAt = at;
}

void ScreenSession::pointerMoved(PixelPoint pixel, TimePoint) {
    m_pointer.move(pixel);
}

void ScreenSession::pointerReleased(PixelPoint pixel, TimePoint at) {
    gestureMade(m_pointer.release(pixel, at), at);
}

void ScreenSession::pointerCancelled() {
    m_pointer.cancel();
}

void ScreenSession::wheelTurned(int steps, PixelPoint pixel, PixelSize image, TimePoint at) {
    m_imageSize = image;
    m_pointer.setView({image, m_viewScale});
    gestureMade(m_pointer.wheel(steps, pixel), at);
}

void ScreenSession::gestureMade(const std::optional<Gesture>& made, TimePoint at) {
    if (!made)
        return;
    if (const auto* pick = std::get_if<gesture::Pick>(&*made)) {
        m_ports.dialog.previewPicked(pick->point);
        return;
    }
    if (const auto* tap = std::get_if<gesture::Tap>(&*made)) {
        // The place goes into X and Y as a click's does.
        m_ports.dialog.previewPicked(tap->point);
        return act(TapAction{tap->point}, at);
    }
    if (const auto* swipe = std::get_if<gesture::Swipe>(&*made))
        return act(
            SwipeAction{swipe->from, swipe->to, std::chrono::milliseconds(swipe->durationMs)},
            m_pressedAt);
    if (const auto* press = std::get_if<gesture::LongPress>(&*made))
        return act(LongPressAction{press->point, std::chrono::milliseconds(press->durationMs)},
                   m_pressedAt);
    const auto& scroll = std::get<gesture::Scroll>(*made);
    act(SwipeAction{scroll.from, scroll.to, std::chrono::milliseconds(scroll.durationMs)}, at);
}

void ScreenSession::keyClicked(DeviceKey key) {
    act(KeyAction{keyCode(key)}, Clock::now());
}

void ScreenSession::textSent(TextView text) {
    const DeviceTextCommand typed = deviceTextCommand(text);
    if (typed.refusal != DeviceTextRefusal::None) {
        m_ports.preview.tell(typed.refusal == DeviceTextRefusal::Empty
                                 ? Text(strings::kTextNothingToSend)
                                 : strings::untypableTextMessage(typed.untypable));
        return;
    }
    act(TextAction{Text(text)}, Clock::now());
}

void ScreenSession::act(const DeviceAction& action, TimePoint begunAt) {
    if (!send(action, m_imageSize))
        return;
    if (m_recorder.recording()) {
        if (m_recorder.add(std::visit([](const auto& made) -> MacroAction { return made; }, action),
                           begunAt))
            ++m_recorded;
        m_ports.preview.tell(strings::format(strings::kRecordingCount, number(m_recorded)));
    }
}

std::optional<Text> ScreenSession::runOn(const Text& serial, const DeviceAction& action,
                                         PixelSize madeOn) {
    std::optional<PixelSize> size = m_sizes.of(serial);
    const bool placed =
        !std::holds_alternative<KeyAction>(action) && !std::holds_alternative<TextAction>(action);
    if (!size && known(madeOn) && placed) {
        // Asked once; a size that cannot be told leaves the point as it is.
        const RunResult asked =
            m_ports.runner.runHere(screenSizeRequest(serial), kGestureTimeLimit);
        size = asked.succeeded() ? parseWmSize(asked.output) : std::nullopt;
        if (size)
            m_sizes.note(serial, *size);
        if (size && *size != madeOn)
            m_ports.window.post([this] { m_ports.preview.tell(strings::kScaledToEach); });
    }
    const DeviceAction scaled = scaledAction(action, madeOn, size.value_or(madeOn));
    const std::optional<AdbRequest> request = deviceRequest(scaled, serial);
    if (!request)
        return std::nullopt;
    const RunResult result = m_ports.runner.runHere(*request, kGestureTimeLimit);
    return m_ports.dialog.failureText(result);
}

bool ScreenSession::send(const DeviceAction& action, PixelSize madeOn) {
    // Like any action on devices, dropped while another waits for adb,
    // never run late.
    if (m_ports.dialog.busy()) {
        m_ports.preview.tell(strings::kPreviewBusy);
        return false;
    }
    const std::vector<Text>& selection = m_ports.dialog.selection();
    if (selection.empty()) {
        m_ports.preview.tell(strings::kNothingSelected);
        return false;
    }
    bool otherSizes = false;
    for (const Text& serial : selection) {
        const std::optional<PixelSize> size = m_sizes.of(serial);
        otherSizes = otherSizes || (size && known(madeOn) && *size != madeOn);
        m_queues.add(serial, [this, serial, action, madeOn](std::stop_token) {
            if (const std::optional<Text> failure = runOn(serial, action, madeOn))
                m_ports.window.post([this, serial, reason = *failure] {
                    m_ports.preview.tell(
                        strings::format(strings::kSentFailed, shownSerial(serial), reason));
                });
        });
    }
    if (otherSizes)
        m_ports.preview.tell(strings::kScaledToEach);
    return true;
}

// --- macros --------------------------------------------------------------------

std::optional<PixelSize> ScreenSession::recordingScreen() {
    const PixelSize shown = m_ports.preview.imageSize();
    if (known(shown))
        return shown;
    const std::vector<Text>& selection = m_ports.dialog.selection();
    if (!selection.empty())
        return m_sizes.of(selection.front());
    return std::nullopt;
}

void ScreenSession::recordClicked() {
    if (m_player || m_recorder.recording())
        return;
    // A recording's points are pixels of the screen the user works on.
    const std::optional<PixelSize> screen = recordingScreen();
    if (!screen) {
        m_ports.preview.tell(strings::kRecordNeedsScreen);
        return;
    }
    m_unsaved.reset();
    m_recorded = 0;
    m_recorder.start(*screen, Clock::now());
    m_ports.preview.setMacroState(true, false);
    m_ports.preview.tell(strings::format(strings::kRecordingCount, number(0)));
}

void ScreenSession::stopClicked() {
    if (m_player) {
        // Nothing more is sent from now on; an action already on its way
        // ends on its instance, and the player goes once every one has.
        m_player->stop();
        m_stopping = true;
        m_ports.preview.setMacroState(false, false);
        m_ports.preview.tell(strings::kPlaybackStopped);
        return;
    }
    if (!m_recorder.recording()) {
        // With nothing to stop (the button is then disabled) this is the
        // screen window's Esc, which puts the window away as it always did.
        m_ports.preview.close();
        return;
    }
    m_ports.preview.setMacroState(false, false);
    Macro macro = m_recorder.stop();
    if (macro.actions.empty()) {
        m_ports.preview.tell(strings::kNothingRecorded);
        return;
    }
    saveRecording(std::move(macro));
}

void ScreenSession::saveRecording(Macro macro) {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    const LocalDateTime when =
        local ? LocalDateTime{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                              local->tm_hour,        local->tm_min,     local->tm_sec}
              : LocalDateTime{1970, 1, 1, 0, 0, 0};
    const std::optional<Text> path =
        m_ports.preview.chooseMacroToSave(u".", defaultMacroFileName(when));
    if (!path) {
        // Kept for 재생 all the same.
        m_unsaved = std::move(macro);
        m_ports.preview.tell(strings::kRecordingNotSaved);
        return;
    }
    if (!m_ports.files.replace(*path, formatMacro(macro))) {
        m_unsaved = std::move(macro);
        m_ports.messages.show(strings::format(strings::kFileNotWritable, *path), MessageIcon::Stop);
        return;
    }
    m_ports.preview.tell(strings::format(strings::kRecordingSaved, *path));
}

std::optional<Macro> ScreenSession::macroToPlay() {
    if (m_unsaved)
        return m_unsaved;
    const std::optional<Text> path = m_ports.preview.chooseMacroToOpen(u".");
    if (!path)
        return std::nullopt;
    const std::optional<std::string> bytes = m_ports.files.read(*path, kMostMacroBytes);
    if (!bytes) {
        m_ports.messages.show(strings::format(strings::kMacroUnreadable, *path));
        return std::nullopt;
    }
    MacroParseResult parsed = parseMacro(*bytes);
    if (const auto* error = std::get_if<MacroError>(&parsed)) {
        m_ports.messages.show(
            strings::format(strings::kMacroNotPlayed, *path, macroErrorText(*error)));
        return std::nullopt;
    }
    return std::get<Macro>(std::move(parsed));
}

void ScreenSession::playClicked() {
    if (m_player || m_recorder.recording())
        return;
    if (m_ports.dialog.selection().empty()) {
        m_ports.preview.tell(strings::kNothingSelected);
        return;
    }
    const Text roundsText = m_ports.preview.roundsText();
    int rounds = -1;
    if (!roundsText.empty() && roundsText.size() <= 4 &&
        std::all_of(roundsText.begin(), roundsText.end(),
                    [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        rounds = std::stoi(encodeUtf8Lossy(roundsText));
    if (rounds < 0 || rounds > kMostRounds) {
        m_ports.preview.tell(strings::kRoundsOutOfRange);
        return;
    }
    const std::optional<Macro> macro = macroToPlay();
    if (!macro)
        return;
    play(*macro, rounds);
}

void ScreenSession::play(const Macro& macro, int rounds) {
    m_playing = m_ports.dialog.selection();
    // Each instance scales for itself, on its own thread, as a gesture does:
    // the player hands every action on at the recording's own size.
    const std::vector<PixelSize> screens(m_playing.size(), macro.screen);
    m_player = std::make_unique<MacroPlayer>(
        macro, screens, rounds, m_clock,
        [this, screen = macro.screen](std::size_t instance, const MacroAction& action,
                                      std::stop_token) -> ActionOutcome {
            const std::optional<DeviceAction> sent = sentAction(action);
            const std::optional<Text> failure =
                sent ? runOn(m_playing[instance], *sent, screen) : std::nullopt;
            if (!m_progressPosted.exchange(true))
                m_ports.window.post([this] { showProgress(); });
            return {failure};
        },
        [this](const PlaybackSnapshot&) { m_ports.window.post([this] { playbackEnded(); }); });
    m_ports.preview.setMacroState(false, true);
    showProgress();
}

void ScreenSession::showProgress() {
    m_progressPosted = false;
    if (m_player && !m_stopping)
        m_ports.preview.tell(playbackProgressText(m_player->snapshot()));
}

void ScreenSession::playbackEnded() {
    // Posted by the player's end, which has returned or is about to.
    if (!m_player || !m_player->waitFinished(std::chrono::seconds(5)))
        return;
    const PlaybackSnapshot last = m_player->snapshot();
    m_player.reset();
    m_stopping = false;
    m_ports.preview.setMacroState(false, false);
    Text failures;
    bool stopped = false;
    for (std::size_t i = 0; i < last.instances.size() && i < m_playing.size(); ++i) {
        const InstanceProgress& progress = last.instances[i];
        stopped = stopped || progress.state == InstancePlayState::Stopped;
        if (progress.state == InstancePlayState::Failed)
            failures += u"\n\n" + shownSerial(m_playing[i]) + u": " + progress.failure;
    }
    m_ports.preview.tell(stopped ? strings::kPlaybackStopped : strings::kPlaybackDone);
    if (!failures.empty())
        m_ports.messages.show(strings::kPlaybackFailedOn + failures);
}

} // namespace tapdeck
