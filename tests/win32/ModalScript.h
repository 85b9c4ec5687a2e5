#pragma once
// Acts on windows from inside the modal loops that show them. Each step waits
// until its window can be found, then acts on it; an act may open another
// modal loop (an About box, a message box), in which the next steps go on.
// Whatever still runs a modal loop after the time limit (a step that never
// found its window, a box that nobody closes) has the thread's dialogs ended,
// so a fault fails the test instead of hanging it.

#include "platform/win32/Win32.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tapdeck::win32::test {

class ModalScript {
public:
    using Find = std::function<HWND()>;
    using Act = std::function<void(HWND)>;

    explicit ModalScript(std::chrono::milliseconds timeLimit = std::chrono::seconds(20));
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& step(std::string name, Find find, Act act);

    // Every step found its window and every act returned in time.
    [[nodiscard]] bool completed() const { return finished() && m_stuckAt.empty(); }
    // What did not happen in time: the step that did not find its window, an
    // act that did not return, or a dialog left open; empty when all went
    // through.
    [[nodiscard]] const std::string& stuckAt() const { return m_stuckAt; }

private:
    struct Step {
        std::string name;
        Find find;
        Act act;
    };
    [[nodiscard]] bool finished() const { return m_next == m_steps.size(); }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
    void onTick();

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    int m_acting = 0; // acts under way, nested in each other's modal loops
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_stuckAt;
    UINT_PTR m_timer = 0;
};

// The visible top-level dialog (a dialog box or message box) of this thread
// that owner owns; null when there is none.
[[nodiscard]] HWND ownedDialog(HWND owner);

// window once it is shown, else null.
[[nodiscard]] HWND whenVisible(HWND window);

} // namespace tapdeck::win32::test
