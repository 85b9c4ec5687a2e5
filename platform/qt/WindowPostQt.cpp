/*
 * Queues work to run in m_receiver's thread, from that thread's event loop.
 */
#include "platform/qt/WindowPostQt.h"

#include <QMetaObject>

#include <utility>

namespace tapdeck::qt {

void WindowPostQt::post(std::function<void()> work) {
    QMetaObject::invokeMethod(&m_receiver, std::move(work), Qt::QueuedConnection);
}

} // namespace tapdeck::qt
