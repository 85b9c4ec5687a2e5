#pragma once
// One banner pane: the WebBrowser control in an atl.dll host window of the
// main dialog. Without a control (atl.dll cannot host) the pane stays blank.

#include "core/ports/BannerPane.h"
#include "platform/win32/ComRef.h"
#include "platform/win32/Win32.h"

#include <exdisp.h>
#include <ocidl.h>

namespace tapdeck::win32 {

class BannerPaneWin32 final : public BannerPane {
public:
    BannerPaneWin32() = default;
    ~BannerPaneWin32() override;
    BannerPaneWin32(const BannerPaneWin32&) = delete;
    BannerPaneWin32& operator=(const BannerPaneWin32&) = delete;

    // Takes the control that hostWindow holds, with its script error boxes
    // off and the new windows of its pages refused.
    void attach(HWND hostWindow);
    // Lets the control go, before its window is destroyed.
    void detach();
    [[nodiscard]] bool attached() const { return static_cast<bool>(m_browser); }

    void navigate(TextView url) override;

private:
    ComRef<IWebBrowser2> m_browser;
    ComRef<IConnectionPoint> m_events;
    DWORD m_eventsCookie = 0;
};

} // namespace tapdeck::win32
