#pragma once
// Control classes that dialogs create by class id (the web panes, for one).
// A class with no factory registered cannot be created, and neither can the
// dialog that names it.

#include <QString>
#include <functional>

class QWidget;

namespace platform {

// Returns a new control owned by parent, or nullptr when it cannot be made.
using ControlFactory = std::function<QWidget*(QWidget* parent)>;

void registerControlClass(const QString& classId, ControlFactory factory);
[[nodiscard]] QWidget* createRegisteredControl(const QString& classId, QWidget* parent);

} // namespace platform
