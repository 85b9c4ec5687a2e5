// Recording: the waits between actions from the times given, actions made
// fit for the file, and a recording that always reads back.

#include "core/macro/MacroRecorder.h"

#include <gtest/gtest.h>

#include <variant>

namespace tapdeck {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// All recordings in these tests start here, and at() turns an offset into a point in time relative
// to it.
const MacroRecorder::TimePoint kStart = MacroRecorder::TimePoint{} + std::chrono::hours{5};

MacroRecorder::TimePoint at(milliseconds since) {
    return kStart + since;
}

// Formats the macro and parses it back. On a parse failure the expectation records it and an empty
// macro comes back, so the caller's comparison fails too.
Macro readBack(const Macro& macro) {
    const MacroParseResult result = parseMacro(formatMacro(macro));
    EXPECT_TRUE(std::holds_alternative<Macro>(result));
    return std::holds_alternative<Macro>(result) ? std::get<Macro>(result) : Macro{};
}

TEST(MacroRecorder, WaitsFillTheGapsSinceEachActionEnded) {
    MacroRecorder recorder;
    recorder.start({1080, 2400}, kStart);
    // The first action's wait counts from the start; a swipe or long press
    // ends after its duration; a gap under 1 ms is dropped.
    EXPECT_TRUE(recorder.add(TapAction{{1, 2}}, at(milliseconds{500})));
    // The tap takes no time and ends at 500, so the gap before this swipe is 500 ms. The swipe
    // ends at 1300.
    EXPECT_TRUE(
        recorder.add(SwipeAction{{1, 1}, {9, 9}, milliseconds{300}}, at(milliseconds{1000})));
    EXPECT_TRUE(recorder.add(KeyAction{kBackKey}, at(milliseconds{1300}) + microseconds{999}));
    // The key ended at 1300.999 ms and this press comes at 1302, a gap of 1.001 ms that becomes a
    // 1 ms wait. The press then ends at 2102.
    EXPECT_TRUE(recorder.add(LongPressAction{{3, 4}, milliseconds{800}}, at(milliseconds{1302})));
    EXPECT_TRUE(recorder.add(TextAction{u"안녕"}, at(milliseconds{2102})));
    // The text ended at 2102 and the home key comes 49.7 ms later. The expected wait is 49 ms, so
    // fractions of a millisecond are cut off, not rounded.
    EXPECT_TRUE(recorder.add(KeyAction{kHomeKey}, at(milliseconds{2150}) + microseconds{1700}));
    EXPECT_TRUE(recorder.recording());
    const Macro macro = recorder.stop();
    EXPECT_FALSE(recorder.recording());

    const Macro expected{{1080, 2400},
                         {
                             WaitAction{milliseconds{500}},
                             TapAction{{1, 2}},
                             WaitAction{milliseconds{500}},
                             SwipeAction{{1, 1}, {9, 9}, milliseconds{300}},
                             KeyAction{kBackKey},
                             WaitAction{milliseconds{1}},
                             LongPressAction{{3, 4}, milliseconds{800}},
                             TextAction{u"안녕"},
                             WaitAction{milliseconds{49}},
                             KeyAction{kHomeKey},
                         }};
    EXPECT_EQ(macro, expected);
    EXPECT_EQ(readBack(macro), macro);
}

TEST(MacroRecorder, ActionsAreMadeFitForTheFile) {
    struct Case {
        const char* name;
        MacroAction given;
        std::optional<MacroAction> kept;
    };
    // The screen is 10x20, so points are expected to stay within 0..9 and 0..19; texts with
    // nothing left and out-of-range key codes are expected to be refused.
    const Case cases[] = {
        {"point past the screen", TapAction{{100, -5}}, TapAction{{9, 0}}},
        {"swipe's ends and a zero duration", SwipeAction{{-1, 20}, {10, 19}, milliseconds{0}},
         SwipeAction{{0, 19}, {9, 19}, kShortestGesture}},
        {"press held past a minute", LongPressAction{{5, 5}, milliseconds{90'000}},
         LongPressAction{{5, 5}, kLongestGesture}},
        {"control characters taken out of a text", TextAction{u"a\tb\r\nc\x7f"},
         TextAction{u"abc"}},
        {"a text of control characters only", TextAction{u"\n"}, std::nullopt},
        {"an empty text", TextAction{u""}, std::nullopt},
        {"a key code past the file's", KeyAction{1000}, std::nullopt},
        {"a negative key code", KeyAction{-1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacroRecorder recorder;
        recorder.start({10, 20}, kStart);
        // Add returns true exactly when the action is kept.
        EXPECT_EQ(recorder.add(c.given, kStart), c.kept.has_value());
        const Macro macro = recorder.stop();
        if (c.kept)
            EXPECT_EQ(macro.actions, std::vector<MacroAction>{*c.kept});
        else
            EXPECT_TRUE(macro.actions.empty());
        EXPECT_EQ(readBack(macro), macro);
    }
}

TEST(MacroRecorder, GapsLongerThanADayBecomeSeveralWaits) {
    MacroRecorder recorder;
    recorder.start({10, 10}, kStart);
    // A gap of twice kLongestWait plus 5 ms becomes two full waits and then the 5 ms remainder.
    EXPECT_TRUE(recorder.add(TapAction{}, at(2 * kLongestWait + milliseconds{5})));
    const Macro macro = recorder.stop();
    EXPECT_EQ(macro.actions,
              (std::vector<MacroAction>{WaitAction{kLongestWait}, WaitAction{kLongestWait},
                                        WaitAction{milliseconds{5}}, TapAction{}}));
    EXPECT_EQ(readBack(macro), macro);
}

TEST(MacroRecorder, NothingIsRecordedOutsideARecording) {
    MacroRecorder recorder;
    // Before start, add refuses and records nothing.
    EXPECT_FALSE(recorder.add(TapAction{}, kStart));
    recorder.start({10, 10}, kStart);
    EXPECT_TRUE(recorder.add(TapAction{{1, 1}}, kStart));
    EXPECT_EQ(recorder.stop().actions.size(), 1u);
    EXPECT_FALSE(recorder.add(TapAction{}, kStart));
    // A new recording starts empty, on its own screen and time.
    recorder.start({20, 20}, at(milliseconds{100}));
    EXPECT_TRUE(recorder.add(TapAction{{15, 15}}, at(milliseconds{100})));
    EXPECT_EQ(recorder.stop(), (Macro{{20, 20}, {TapAction{{15, 15}}}}));
}

TEST(MacroRecorder, AFullRecordingRefusesMoreAndStillReadsBack) {
    MacroRecorder recorder;
    recorder.start({10, 10}, kStart);
    for (std::size_t i = 0; i < kMostMacroActions; ++i)
        ASSERT_TRUE(recorder.add(KeyAction{kBackKey}, kStart));
    // Once kMostMacroActions are held, the next add is refused.
    EXPECT_FALSE(recorder.add(KeyAction{kBackKey}, kStart));
    const Macro full = recorder.stop();
    EXPECT_EQ(full.actions.size(), kMostMacroActions);
    EXPECT_EQ(readBack(full), full);

    // A wait the next action needs counts too.
    recorder.start({10, 10}, kStart);
    for (std::size_t i = 0; i + 1 < kMostMacroActions; ++i)
        ASSERT_TRUE(recorder.add(KeyAction{kBackKey}, kStart));
    // With one slot left, an action 10 ms later needs a wait as well, two slots in all, so it is
    // refused. The same action with no gap still fits.
    EXPECT_FALSE(recorder.add(KeyAction{kBackKey}, at(milliseconds{10})));
    EXPECT_TRUE(recorder.add(KeyAction{kBackKey}, kStart));
    EXPECT_EQ(recorder.stop().actions.size(), kMostMacroActions);

    // Long texts reach the file's size first.
    recorder.start({10, 10}, kStart);
    // Each text is 100,000 characters at three bytes, about 300,000 bytes, and all are added at
    // kStart so no waits come between them.
    const TextAction text{Text(100'000, u'가')}; // three bytes each in the file
    std::size_t texts = 0;
    while (recorder.add(text, kStart))
        ++texts;
    // A fourth text would pass kMostMacroBytes, so add refuses it while the action count is still
    // far below its limit.
    EXPECT_EQ(texts, 3u);
    EXPECT_TRUE(recorder.add(TapAction{}, kStart)) << "a short action still fits";
    const Macro big = recorder.stop();
    EXPECT_LE(formatMacro(big).size(), kMostMacroBytes);
    EXPECT_EQ(readBack(big), big);
}

} // namespace
} // namespace tapdeck
