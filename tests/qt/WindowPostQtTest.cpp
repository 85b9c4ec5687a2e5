// Work handed to the window's thread: it runs there, later, in the order
// handed over, also inside the wait that keeps the window painted, and not
// at all once the backend has gone.

#include "platform/qt/WindowPostQt.h"
#include "platform/qt/WaitKeepingWindow.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tapdeck::qt::WindowPostQt;

// Handles what the window's thread has queued until done says so; false
// when that takes too long.
bool handleEventsUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(WindowPostQt, WorkFromAnyThreadRunsLaterOnTheWindowsThreadInOrder) {
    WindowPostQt window;
    std::vector<int> ran;
    bool allOnTheWindowsThread = true;
    const auto work = [&](int number) {
        return [&, number] {
            ran.push_back(number);
            allOnTheWindowsThread =
                allOnTheWindowsThread &&
                QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    };

    window.post(work(0));
    std::thread other([&] {
        for (int number = 1; number <= 100; ++number)
            window.post(work(number));
    });
    other.join();
    EXPECT_TRUE(ran.empty()) << "work ran before the window's thread got to it";

    ASSERT_TRUE(handleEventsUntil([&] { return ran.size() == 101; }));
    for (int number = 0; number <= 100; ++number)
        EXPECT_EQ(ran[std::size_t(number)], number);
    EXPECT_TRUE(allOnTheWindowsThread);
}

// The wait ends only if the work it waits for runs inside it.
TEST(WindowPostQt, WorkRunsInsideTheWaitThatKeepsTheWindowPainted) {
    WindowPostQt window;
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    std::thread other([&] { window.post([&] { ASSERT_EQ(::write(ends[1], "x", 1), 1); }); });

    EXPECT_TRUE(tapdeck::qt::waitKeepingWindow(ends[0], 10s));

    other.join();
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(WindowPostQt, WorkStillWaitingWhenTheBackendGoesNeverRuns) {
    bool ran = false;
    {
        WindowPostQt window;
        std::thread other([&] { window.post([&] { ran = true; }); });
        other.join();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

} // namespace
