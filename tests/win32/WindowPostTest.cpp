// Work handed to the window's thread: it runs there, later, in the order
// handed over, also inside the wait that keeps the window painted (the wait
// dispatches its wake), and not at all once the backend has gone.

#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WindowPostWin32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tapdeck::win32::test {
namespace {

using namespace std::chrono_literals;

// The wait ends only if the last work, which raises done, runs inside it.
TEST(WindowPostWin32, WorkFromAnyThreadRunsInsideTheWaitOnTheWindowsThreadInOrder) {
    WindowPostWin32 window;
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(done);
    const DWORD windowsThread = GetCurrentThreadId();
    std::vector<int> ran;
    bool allOnTheWindowsThread = true;
    const auto work = [&](int number) {
        return [&, number] {
            ran.push_back(number);
            allOnTheWindowsThread = allOnTheWindowsThread && GetCurrentThreadId() == windowsThread;
            if (number == 100)
                SetEvent(done);
        };
    };

    window.post(work(0));
    EXPECT_TRUE(ran.empty()) << "work ran before the window's thread got to it";
    std::thread other([&] {
        for (int number = 1; number <= 100; ++number)
            window.post(work(number));
    });

    EXPECT_TRUE(waitKeepingWindow(done, std::chrono::steady_clock::now() + 10s));

    other.join();
    ASSERT_EQ(ran.size(), 101u);
    for (int number = 0; number <= 100; ++number)
        EXPECT_EQ(ran[std::size_t(number)], number);
    EXPECT_TRUE(allOnTheWindowsThread);
    CloseHandle(done);
}

TEST(WindowPostWin32, WorkStillWaitingWhenTheBackendGoesNeverRuns) {
    bool ran = false;
    {
        WindowPostWin32 window;
        std::thread other([&] { window.post([&] { ran = true; }); });
        other.join();
    }
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace tapdeck::win32::test
