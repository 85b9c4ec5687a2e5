#pragma once
// Work handed to the window's thread as queued calls of the event loop. The
// waits that keep the window painted run that loop too, so work may run
// inside them.

#include "core/ports/WindowPost.h"

#include <QObject>

namespace tapdeck::qt {

class WindowPostQt final : public WindowPost {
public:
    // Made on the window's thread, where the work then runs.
    WindowPostQt() = default;
    WindowPostQt(const WindowPostQt&) = delete;
    WindowPostQt& operator=(const WindowPostQt&) = delete;

    void post(std::function<void()> work) override;

private:
    // The calls are queued for it, and dropped with it.
    QObject m_receiver;
};

} // namespace tapdeck::qt
