#include "platform/win32/WebBrowserHost.h"

namespace tapdeck::win32 {

namespace {

using AtlAxWinInitFunction = BOOL(WINAPI*)();
using AtlAxGetControlFunction = HRESULT(WINAPI*)(HWND, IUnknown**);

// A function of a loaded library, by name; through void (*)() because
// GetProcAddress's own type matches no real signature.
template <typename Function> Function libraryFunction(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

struct AtlHost {
    AtlAxGetControlFunction getControl = nullptr;
    bool started = false;
};

// The library stays loaded for the process: its window class must outlive
// every window made from it.
const AtlHost& atlHost() {
    static const AtlHost host = [] {
        AtlHost result;
        HMODULE library = LoadLibraryW(L"atl.dll");
        if (!library)
            return result;
        const auto init = libraryFunction<AtlAxWinInitFunction>(library, "AtlAxWinInit");
        result.getControl = libraryFunction<AtlAxGetControlFunction>(library, "AtlAxGetControl");
        result.started = init && result.getControl && init();
        return result;
    }();
    return host;
}

} // namespace

std::optional<WebPaneClass> startWebBrowserHost() {
    if (!atlHost().started)
        return std::nullopt;
    // The WebBrowser control by its class id.
    return WebPaneClass{L"AtlAxWin", L"{8856F961-340A-11D0-A96B-00C04FD705A2}"};
}

IUnknown* hostedControl(HWND hostWindow) {
    const AtlHost& host = atlHost();
    if (!host.started || !hostWindow)
        return nullptr;
    IUnknown* control = nullptr;
    if (FAILED(host.getControl(hostWindow, &control)))
        return nullptr;
    return control;
}

} // namespace tapdeck::win32
