#pragma once
// A window of the program's own class, not a dialog, its messages handed to a
// member function of the object that owns it, as ModalDialog does for
// dialogs. The class is registered once, with the program's icon.

#include "platform/win32/Win32.h"

namespace tapdeck::win32 {

class PlainWindow {
public:
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    // The window while it exists; null before it is made and once destroyed
    // (with its owner, say).
    [[nodiscard]] HWND window() const { return m_window; }

protected:
    struct WindowClass {
        const wchar_t* name;
        UINT style = 0;
        LPCWSTR cursor = IDC_ARROW;
    };

    PlainWindow() = default;
    // Destroys a window still there without calling onMessage: the object
    // that handled its messages is gone by now. An owner whose window needs
    // its last messages calls destroyWindow() in its own destructor.
    virtual ~PlainWindow();

    // Makes the window, hidden; false when it could not be made.
    bool createWindow(const WindowClass& windowClass, DWORD exStyle, DWORD style, HWND owner);
    void destroyWindow();

    // One message; defaultHandling() for what the window leaves to Windows.
    virtual LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The window is going (WM_NCDESTROY); window() is null afterwards.
    virtual void onDestroyed(HWND window) { (void)window; }
    LRESULT defaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
};

} // namespace tapdeck::win32
