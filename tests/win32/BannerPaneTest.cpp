// The banner panes: the WebBrowser control in atl.dll's host, quiet, and
// told its page once at start-up, the upper pane first.

#include "ModalScript.h"
#include "WiredMainWindow.h"
#include "core/online/WebHost.h"
#include "fixtures/LoopbackHttpServer.h"
#include "platform/win32/BannerPaneWin32.h"
#include "platform/win32/WebBrowserHost.h"
#include "platform/win32/WideText.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <exdisp.h>
#include <string>
#include <vector>

namespace tapdeck::win32::test {
namespace {

// A top-level window with one child of the given class, as the dialog has.
class HostedPane {
public:
    HostedPane(const wchar_t* className, const wchar_t* text)
        : m_parent(CreateWindowExW(0, L"Static", L"parent", WS_POPUP, 0, 0, 320, 200, nullptr,
                                   nullptr, nullptr, nullptr)),
          m_child(CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE, 0, 0, 300, 100,
                                  m_parent, nullptr, nullptr, nullptr)) {}
    ~HostedPane() { DestroyWindow(m_parent); }
    HostedPane(const HostedPane&) = delete;
    HostedPane& operator=(const HostedPane&) = delete;
    [[nodiscard]] HWND child() const { return m_child; }

private:
    HWND m_parent;
    HWND m_child;
};

TEST(BannerPaneTest, AttachedControlShowsNoBoxesAndTakesNoDroppedPages) {
    const auto host = startWebBrowserHost();
    ASSERT_TRUE(host) << "atl.dll does not host controls here";
    const HostedPane pane(host->className.c_str(), host->text.c_str());
    ASSERT_TRUE(pane.child());
    BannerPaneWin32 banner;
    banner.attach(pane.child());
    ASSERT_TRUE(banner.attached());

    IUnknown* control = hostedControl(pane.child());
    ASSERT_TRUE(control);
    IWebBrowser2* browser = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)), S_OK);
    VARIANT_BOOL silent = VARIANT_FALSE;
    VARIANT_BOOL dropTarget = VARIANT_TRUE;
    browser->get_Silent(&silent);
    browser->get_RegisterAsDropTarget(&dropTarget);
    EXPECT_EQ(silent, VARIANT_TRUE);
    EXPECT_EQ(dropTarget, VARIANT_FALSE);
    browser->Release();
    control->Release();
    banner.detach();
    EXPECT_FALSE(banner.attached());
}

TEST(BannerPaneTest, PaneWithoutAControlStaysBlankAndIgnoresItsPage) {
    const HostedPane pane(L"Static", L"");
    BannerPaneWin32 banner;
    banner.attach(pane.child());
    EXPECT_FALSE(banner.attached());
    banner.navigate(u"http://127.0.0.1:9/banner_select_ar1.php");
    EXPECT_FALSE(banner.attached());
}

// The pages are asked for at start-up, after the version check. The panes are
// told their pages upper first (the core's start-up test holds that); the
// control fetches each on a thread of its own, so the requests may reach the
// host in either order.
TEST(BannerPaneTest, StartUpAsksTheHostForBothPages) {
    fixtures::LoopbackHttpServer host;
    for (const std::string path : {"/banner_select_ar1.php", "/banner_select_ar2.php"})
        host.setReply(path, fixtures::ScriptedReply::http(200, "<html></html>", "text/html"));
    MainDialogSettings settings;
    settings.webHost = WebHostAddresses::forHost(decodeUtf8Lossy(host.baseUrl()));
    WiredMainWindow wired(settings, startWebBrowserHost());
    ModalScript script;
    script.step(
        "both pages asked for",
        [&] { return host.requests().size() >= 2 ? whenVisible(wired.window.window()) : nullptr; },
        [&](HWND window) { PostMessageW(window, WM_COMMAND, IDCANCEL, 0); });
    wired.window.run();
    EXPECT_TRUE(script.completed()) << "stuck at " << script.stuckAt();
    EXPECT_EQ(wired.http.paths(), std::vector<std::string>{"/version_tapdeck.php"});
    std::vector<std::string> pages;
    for (const fixtures::RecordedRequest& request : host.requests())
        pages.push_back(request.method + " " + request.path);
    for (const std::string page : {"GET /banner_select_ar1.php", "GET /banner_select_ar2.php"})
        EXPECT_EQ(std::count(pages.begin(), pages.end(), page), 1) << page;
}

} // namespace
} // namespace tapdeck::win32::test
