#include "platform/win32/WebBrowserEvents.h"

#include <exdisp.h>
#include <exdispid.h>

namespace tapdeck::win32 {

WebBrowserEvents* WebBrowserEvents::create() {
    return new WebBrowserEvents();
}

HRESULT STDMETHODCALLTYPE WebBrowserEvents::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE WebBrowserEvents::AddRef() {
    return ++m_references;
}

ULONG STDMETHODCALLTYPE WebBrowserEvents::Release() {
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE WebBrowserEvents::GetTypeInfoCount(UINT* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserEvents::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WebBrowserEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE WebBrowserEvents::Invoke(DISPID member, REFIID, LCID, WORD,
                                                   DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                                                   UINT*) {
    // Where each refused event declares Cancel: the new-window events
    // second, NavigateError (the control's own error page instead of a page
    // that failed, or of a server's error reply) fifth and last.
    UINT cancelPosition = 0;
    if (member == DISPID_NEWWINDOW2 || member == DISPID_NEWWINDOW3)
        cancelPosition = 1;
    else if (member == DISPID_NAVIGATEERROR)
        cancelPosition = 4;
    else
        return S_OK;
    // The arguments arrive last first.
    if (!parameters || parameters->cArgs <= cancelPosition)
        return S_OK;
    VARIANT& cancel = parameters->rgvarg[parameters->cArgs - 1 - cancelPosition];
    if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal)
        *cancel.pboolVal = VARIANT_TRUE;
    return S_OK;
}

} // namespace tapdeck::win32
