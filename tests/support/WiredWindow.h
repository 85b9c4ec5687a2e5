#pragma once
// The main window as the program wires it: the core's MainDialog driving a
// MainWindowQt, started up, with the runner given, the program's own files
// on disk and the other ports faked. Its web host is not an http address, so no check or warning
// runs.

#include "core/text/NarrowEncoding.h"
#include "core/ui/MainDialog.h"
#include "fixtures/Fakes.h"
#include "platform/posix/FileStorePosix.h"
#include "platform/qt/MainWindowQt.h"
#include "platform/qt/ScreenPreviewQt.h"

#include <QIcon>
#include <QStringList>

namespace testsupport {

// The address the wired window's web host has.
inline constexpr char16_t kOfflineWebHost[] = u"ftp://127.0.0.1:9";

class WiredWindow {
public:
    explicit WiredWindow(tapdeck::ToolRunner& runner, tapdeck::qt::WebPaneFactory makePanes = {});

    template <typename Widget> [[nodiscard]] Widget* control(int id) const {
        return qobject_cast<Widget*>(window.control(id));
    }
    // The device list's entries as shown.
    [[nodiscard]] QStringList shownDevices() const;
    // What the user does: click the list's row, or a push button.
    void clickDevice(int row, Qt::KeyboardModifiers modifiers = {});
    void clickButton(int id);

    // What the other ports were asked, in order.
    tapdeck::fakes::EventLog log;
    tapdeck::fakes::FakeMessageBox messages{log};
    tapdeck::fakes::FakeClipboard clipboard{log};
    tapdeck::posix::FileStorePosix files;
    tapdeck::fakes::FakeHttpClient http{log};
    tapdeck::Utf8Encoding encoding;
    tapdeck::MainDialogSettings settings;
    tapdeck::qt::MainWindowQt window;
    tapdeck::qt::ScreenPreviewQt preview{&window};
    tapdeck::NoDeviceWatch deviceWatch;
    tapdeck::MainDialog dialog;
};

// The program's icon.
[[nodiscard]] QIcon programIcon();

} // namespace testsupport
