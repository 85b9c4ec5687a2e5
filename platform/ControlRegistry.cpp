#include "platform/ControlRegistry.h"

#include <QWidget>
#include <map>

namespace platform {

namespace {
std::map<QString, ControlFactory>& registry() {
    static std::map<QString, ControlFactory> factories;
    return factories;
}
} // namespace

void registerControlClass(const QString& classId, ControlFactory factory) {
    registry()[classId.toUpper()] = std::move(factory);
}

QWidget* createRegisteredControl(const QString& classId, QWidget* parent) {
    const auto found = registry().find(classId.toUpper());
    if (found == registry().end() || !found->second)
        return nullptr;
    return found->second(parent);
}

} // namespace platform
