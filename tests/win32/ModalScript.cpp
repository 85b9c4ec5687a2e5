#include "ModalScript.h"

#include <utility>

namespace tapdeck::win32::test {

namespace {
thread_local ModalScript* running = nullptr;

BOOL CALLBACK closeDialog(HWND window, LPARAM) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring_view(className) == L"#32770" && IsWindowEnabled(window))
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}
} // namespace

ModalScript::ModalScript(std::chrono::milliseconds timeLimit)
    : m_deadline(std::chrono::steady_clock::now() + timeLimit) {
    running = this;
    m_timer = SetTimer(nullptr, 0, 20, &ModalScript::tick);
}

ModalScript::~ModalScript() {
    KillTimer(nullptr, m_timer);
    running = nullptr;
}

ModalScript& ModalScript::step(std::string name, Find find, Act act) {
    m_steps.push_back({std::move(name), std::move(find), std::move(act)});
    return *this;
}

void CALLBACK ModalScript::tick(HWND, UINT, UINT_PTR, DWORD) {
    if (running)
        running->onTick();
}

void ModalScript::onTick() {
    // Past the time limit, whatever still runs a modal loop is ended: a step
    // that never found its window, an act that never returned (a box nobody
    // closes), or a dialog that the steps left open (a failed assertion
    // left an act early).
    if (std::chrono::steady_clock::now() > m_deadline) {
        if (m_stuckAt.empty()) {
            m_stuckAt = !finished()    ? m_steps[m_next].name
                        : m_acting > 0 ? "an act that did not return"
                                       : "a dialog left open after the last step";
        }
        EnumThreadWindows(GetCurrentThreadId(), &closeDialog, 0);
        return;
    }
    if (finished() || !m_stuckAt.empty())
        return;
    const Step& step = m_steps[m_next];
    HWND window = step.find();
    if (!window)
        return;
    // Moves on before acting: the act may run a modal loop of its own, in
    // which the next steps are taken.
    ++m_next;
    ++m_acting;
    step.act(window);
    --m_acting;
}

namespace {
struct OwnedSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK findOwned(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<OwnedSearch*>(parameter);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring_view(className) == L"#32770" && IsWindowVisible(window) &&
        GetWindow(window, GW_OWNER) == search->owner) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}
} // namespace

HWND ownedDialog(HWND owner) {
    OwnedSearch search{owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &findOwned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND whenVisible(HWND window) {
    return window && IsWindowVisible(window) ? window : nullptr;
}

} // namespace tapdeck::win32::test
