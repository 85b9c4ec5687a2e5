#include "platform/SystemMenu.h"

#include "platform/Dialog.h"

namespace platform {

SystemMenu::SystemMenu() {
    AppendItem(SC_CLOSE, QStringLiteral("닫기(&C)\tAlt+F4"));
}

void SystemMenu::AppendSeparator() {
    m_items.push_back({true, 0, {}});
}

void SystemMenu::AppendItem(unsigned command, const QString& text) {
    m_items.push_back({false, command, text});
}

} // namespace platform
