// The banner panes refuse every new window their pages would open, and the
// control's error page for a page that failed.

#include "platform/win32/WebBrowserEvents.h"

#include <gtest/gtest.h>

#include <exdisp.h>
#include <exdispid.h>
#include <vector>

namespace tapdeck::win32 {
namespace {

struct EventCase {
    const char* name;
    DISPID event;
    int arguments;      // as the event declares them
    int cancelPosition; // of Cancel among them, 0-based; -1 when it has none
    bool refused;
};

// What the control hands to Invoke: the arguments last first, Cancel by
// reference, the rest empty.
VARIANT_BOOL invoke(IDispatch& events, const EventCase& each) {
    VARIANT_BOOL cancel = VARIANT_FALSE;
    std::vector<VARIANT> arguments(static_cast<std::size_t>(each.arguments));
    for (VARIANT& argument : arguments)
        VariantInit(&argument);
    if (each.cancelPosition >= 0) {
        VARIANT& slot =
            arguments[static_cast<std::size_t>(each.arguments - 1 - each.cancelPosition)];
        slot.vt = VT_BYREF | VT_BOOL;
        slot.pboolVal = &cancel;
    }
    DISPPARAMS parameters{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    EXPECT_EQ(events.Invoke(each.event, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr,
                            nullptr),
              S_OK);
    return cancel;
}

TEST(WebBrowserEventsTest, NewWindowsAndErrorPagesAreRefusedAndOtherEventsLeftAlone) {
    const EventCase cases[] = {
        {"NewWindow2", DISPID_NEWWINDOW2, 2, 1, true},
        {"NewWindow3", DISPID_NEWWINDOW3, 5, 1, true},
        {"NavigateError", DISPID_NAVIGATEERROR, 5, 4, true},
        {"BeforeNavigate2", DISPID_BEFORENAVIGATE2, 7, 6, false},
        {"NewWindow2 without arguments", DISPID_NEWWINDOW2, 0, -1, false},
    };
    WebBrowserEvents* events = WebBrowserEvents::create();
    for (const EventCase& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(invoke(*events, each), each.refused ? VARIANT_TRUE : VARIANT_FALSE);
    }
    events->Release();
}

TEST(WebBrowserEventsTest, AnswersAsTheControlsEventInterface) {
    WebBrowserEvents* events = WebBrowserEvents::create();
    for (const IID& iid : {DIID_DWebBrowserEvents2, IID_IDispatch, IID_IUnknown}) {
        IUnknown* answer = nullptr;
        EXPECT_EQ(events->QueryInterface(iid, reinterpret_cast<void**>(&answer)), S_OK);
        ASSERT_TRUE(answer);
        answer->Release();
    }
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(events->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&none)),
              E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(events->Release(), 0u);
}

} // namespace
} // namespace tapdeck::win32
