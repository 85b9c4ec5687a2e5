#pragma once
// The window menu of a dialog. Linux window managers keep the real one to
// themselves, so each dialog has its own, opened by a right-click on its face
// or by Alt+Space, and delivering its commands to the dialog's OnSysCommand.

#include <QString>
#include <vector>

namespace platform {

class SystemMenu {
public:
    struct Item {
        bool separator = false;
        unsigned command = 0;
        QString text;
    };

    SystemMenu();

    void AppendSeparator();
    void AppendItem(unsigned command, const QString& text);

    [[nodiscard]] const std::vector<Item>& items() const { return m_items; }

private:
    std::vector<Item> m_items;
};

} // namespace platform
