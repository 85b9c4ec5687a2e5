#include "platform/win32/PlainWindow.h"

#include "platform/win32/MainIcon.h"

namespace tapdeck::win32 {

namespace {

void registerOnce(const wchar_t* name, UINT style, LPCWSTR cursor, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &windowClass))
        return;
    windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = mainIcon(SM_CXICON);
    windowClass.hIconSm = mainIcon(SM_CXSMICON);
    windowClass.hCursor = LoadCursorW(nullptr, cursor);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

} // namespace

PlainWindow::~PlainWindow() {
    if (!m_window)
        return;
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
}

bool PlainWindow::createWindow(const WindowClass& windowClass, DWORD exStyle, DWORD style,
                               HWND owner) {
    registerOnce(windowClass.name, windowClass.style, windowClass.cursor, &PlainWindow::procedure);
    // WM_NCCREATE sets m_window.
    CreateWindowExW(exStyle, windowClass.name, L"", style, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), this);
    return m_window != nullptr;
}

void PlainWindow::destroyWindow() {
    if (m_window)
        DestroyWindow(m_window);
}

LRESULT PlainWindow::defaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CALLBACK PlainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<PlainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<PlainWindow*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
    }
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->onDestroyed(window);
        self->m_window = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->onMessage(message, wParam, lParam);
}

} // namespace tapdeck::win32
