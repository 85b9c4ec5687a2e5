#include "core/ui/Action.h"

#include "core/dialogs/ControlIds.h"

namespace tapdeck {

std::optional<Action> controlAction(int controlId) {
    switch (controlId) {
    case kIdOk:
        return Action::RefreshList;
    case kCopyId:
        return Action::CopySerial;
    case kTapId:
        return Action::Tap;
    case kCaptureId:
        return Action::Capture;
    case kIdCancel:
        return Action::Exit;
    case kDeviceListId:
        return Action::PickedDevices;
    default:
        return std::nullopt;
    }
}

std::optional<Action> menuAction(unsigned command) {
    switch (command) {
    case kAboutCommand:
        return Action::ShowAbout;
    case kPreviewCommand:
        return Action::ShowPreview;
    default:
        return std::nullopt;
    }
}

} // namespace tapdeck
