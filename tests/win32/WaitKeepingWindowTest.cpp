// While the runner waits for a tool, the thread keeps answering: messages
// sent from other threads and posted to its windows are handled, messages
// for no window (WM_QUIT among them) and the user's input wait for the end of
// the run.

#include "platform/win32/WaitKeepingWindow.h"
#include "fixtures/StandInTool.h"
#include "platform/win32/ToolRunnerWin32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tapdeck::win32::test {
namespace {

using namespace std::chrono_literals;

constexpr UINT kSent = WM_APP + 1;
constexpr UINT kPosted = WM_APP + 2;
constexpr UINT kForThread = WM_APP + 3;

std::atomic<int> handledPosted{0};

LRESULT CALLBACK answer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSent)
        return 42;
    if (message == kPosted) {
        ++handledPosted;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WaitKeepingWindow, AnswersOtherThreadsAndKeepsThreadMessages) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = answer;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TapdeckWaitTest";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    ASSERT_TRUE(window);
    handledPosted = 0;

    const fixtures::TestFolder folder;
    fixtures::installStandIn(folder, {.kind = fixtures::StandIn::Kind::HangWithChild});
    const DWORD waitingThread = GetCurrentThreadId();
    std::atomic<bool> runEnded{false};
    DWORD_PTR sentAnswer = 0;
    bool answeredDuringRun = false;
    std::thread other([&] {
        std::this_thread::sleep_for(500ms);
        PostMessageW(window, kPosted, 0, 0);
        PostThreadMessageW(waitingThread, kForThread, 7, 0);
        PostThreadMessageW(waitingThread, WM_QUIT, 3, 0);
        // Blocks until the waiting thread handles it.
        SendMessageTimeoutW(window, kSent, 0, 0, SMTO_BLOCK, 10000, &sentAnswer);
        answeredDuringRun = !runEnded;
    });
    const RunResult result = ToolRunnerWin32().run(tapCommand(u"serial", 1, 2), 2500ms);
    runEnded = true;
    other.join();

    EXPECT_EQ(result.outcome, RunOutcome::TimedOut);
    EXPECT_EQ(sentAnswer, 42u);
    EXPECT_TRUE(answeredDuringRun) << "a sent message waited for the end of the run";
    EXPECT_EQ(handledPosted, 1) << "a posted message was not handled during the run";

    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, kForThread);
    EXPECT_EQ(message.wParam, 7u);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
    DestroyWindow(window);
}

std::atomic<bool> running{false};
std::atomic<int> keysWhileRunning{0};

LRESULT CALLBACK recordKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == WM_KEYDOWN || message == WM_CHAR) && running)
        ++keysWhileRunning;
    return DefWindowProcW(window, message, wParam, lParam);
}

void pressKey(WORD key) {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// Takes out the next key press for window, waiting up to a second for it.
bool takeKeyDown(HWND window, WORD key) {
    const auto until = std::chrono::steady_clock::now() + 1s;
    MSG message{};
    while (std::chrono::steady_clock::now() < until) {
        while (PeekMessageW(&message, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
            if (message.message == WM_KEYDOWN && message.wParam == key)
                return true;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

// A shown window that notes the keys it gets while a run lasts, with the
// focus, once a synthetic key press has been seen to reach it; null, with
// the reason, where this display cannot do that.
HWND keyWindow(const wchar_t* className, std::string& whyNot) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = recordKeys;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    const HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                        0, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) {
        whyNot = "no top-level window without a display";
        return nullptr;
    }
    SetForegroundWindow(window);
    SetFocus(window);
    pressKey(VK_F13);
    if (!takeKeyDown(window, VK_F13)) {
        DestroyWindow(window);
        whyNot = "synthetic input does not reach a window here (no display)";
        return nullptr;
    }
    return window;
}

TEST(WaitKeepingWindow, HoldsTheUsersInputUntilTheRunHasEnded) {
    std::string whyNot;
    const HWND window = keyWindow(L"TapdeckInputTest", whyNot);
    if (!window)
        GTEST_SKIP() << whyNot;

    const fixtures::TestFolder folder;
    fixtures::installStandIn(folder, {.kind = fixtures::StandIn::Kind::HangWithChild});
    // One run, and several at once.
    const std::pair<const char*, std::function<std::vector<RunResult>()>> routes[] = {
        {"one run",
         [] { return std::vector{ToolRunnerWin32().run(tapCommand(u"serial", 1, 2), 2000ms)}; }},
        {"several at once",
         [] {
             return ToolRunnerWin32().runAll(std::vector(3, tapCommand(u"serial", 1, 2)), 2000ms);
         }},
    };
    for (const auto& [name, runIt] : routes) {
        SCOPED_TRACE(name);
        keysWhileRunning = 0;
        running = true;
        std::thread typist([] {
            std::this_thread::sleep_for(500ms);
            pressKey('A');
        });
        const std::vector<RunResult> results = runIt();
        running = false;
        typist.join();

        for (const RunResult& result : results)
            EXPECT_EQ(result.outcome, RunOutcome::TimedOut);
        EXPECT_EQ(keysWhileRunning, 0) << "input was handled while the tool ran";
        EXPECT_TRUE(takeKeyDown(window, 'A')) << "the key pressed during the run was lost";
    }
    DestroyWindow(window);
}

// Input held during a handler's run comes back only when the handler has
// returned: a box it shows after the run (here a loop that dispatches as a
// box's would) must not take the user's Esc or typing meant for the window.
TEST(WaitKeepingWindow, InputHeldDuringAHandlersRunOutlastsItsBox) {
    std::string whyNot;
    const HWND window = keyWindow(L"TapdeckHandlerInputTest", whyNot);
    if (!window)
        GTEST_SKIP() << whyNot;

    const fixtures::TestFolder folder;
    fixtures::installStandIn(folder, {.kind = fixtures::StandIn::Kind::HangWithChild});
    keysWhileRunning = 0;
    std::thread typist([] {
        std::this_thread::sleep_for(500ms);
        pressKey('A');
    });
    {
        const HandlerInputScope handler;
        running = true;
        const RunResult result = ToolRunnerWin32().run(tapCommand(u"serial", 1, 2), 1500ms);
        typist.join();
        EXPECT_EQ(result.outcome, RunOutcome::TimedOut);
        // The box: everything that comes is dispatched for a while.
        const auto until = std::chrono::steady_clock::now() + 300ms;
        MSG message{};
        while (std::chrono::steady_clock::now() < until) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        running = false;
    }

    EXPECT_EQ(keysWhileRunning, 0) << "the run's input reached the window before the handler ended";
    EXPECT_TRUE(takeKeyDown(window, 'A')) << "the key pressed during the run was lost";
    DestroyWindow(window);
}

} // namespace
} // namespace tapdeck::win32::test
