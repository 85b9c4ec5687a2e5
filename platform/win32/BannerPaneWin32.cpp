#include "platform/win32/BannerPaneWin32.h"

#include "platform/win32/WebBrowserEvents.h"
#include "platform/win32/WebBrowserHost.h"

#include <oleauto.h>

namespace tapdeck::win32 {

BannerPaneWin32::~BannerPaneWin32() {
    detach();
}

void BannerPaneWin32::attach(HWND hostWindow) {
    detach();
    const auto control = ComRef<IUnknown>::adopt(hostedControl(hostWindow));
    m_browser = control.query<IWebBrowser2>();
    if (!m_browser)
        return;

    // No boxes of its own over the program (script errors, page alerts),
    // not a target for other windows' links, and no page dropped onto it.
    m_browser->put_Silent(VARIANT_TRUE);
    m_browser->put_RegisterAsBrowser(VARIANT_FALSE);
    m_browser->put_RegisterAsDropTarget(VARIANT_FALSE);

    const auto points = m_browser.query<IConnectionPointContainer>();
    if (!points || FAILED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, m_events.put())))
        return;
    WebBrowserEvents* events = WebBrowserEvents::create();
    if (FAILED(m_events->Advise(events, &m_eventsCookie))) {
        m_events.reset();
        m_eventsCookie = 0;
    }
    events->Release();
}

void BannerPaneWin32::detach() {
    if (m_events && m_eventsCookie != 0)
        m_events->Unadvise(m_eventsCookie);
    m_events.reset();
    m_eventsCookie = 0;
    m_browser.reset();
}

void BannerPaneWin32::navigate(TextView url) {
    if (!m_browser)
        return;
    VARIANT address;
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(url.data()),
                                        static_cast<UINT>(url.size()));
    if (!address.bstrVal)
        return;
    // The flags, target frame, post data and headers are left out.
    VARIANT none;
    VariantInit(&none);
    m_browser->Navigate2(&address, &none, &none, &none, &none);
    VariantClear(&address);
}

} // namespace tapdeck::win32
