#pragma once
// Listens to a WebBrowser control's events and refuses every new window that
// a banner page would open (a pop-up, a link with a target), and the
// control's error page for a page that failed or came with an error status:
// the panes show their own page or stay blank.

#include "platform/win32/Win32.h"

#include <oaidl.h>

namespace tapdeck::win32 {

class WebBrowserEvents final : public IDispatch {
public:
    // Made with a reference count of 1 for the caller.
    [[nodiscard]] static WebBrowserEvents* create();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch: only Invoke is of use; the control calls it by event number.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argumentError) override;

private:
    WebBrowserEvents() = default;
    ~WebBrowserEvents() = default;

    ULONG m_references = 1;
};

} // namespace tapdeck::win32
