#include "platform/win32/MainWindowWin32.h"

#include "platform/win32/MainIcon.h"

#include "core/dialogs/ControlIds.h"
#include "core/dialogs/DialogLayout.h"
#include "core/ui/Action.h"
#include "core/ui/MainDialog.h"
#include "platform/win32/AboutBoxWin32.h"
#include "platform/win32/WaitKeepingWindow.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowPlacement.h"
#include "platform/win32/WindowText.h"

#include <string>
#include <utility>

namespace tapdeck::win32 {

namespace {

HBRUSH whiteBrush() {
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

// The window whose Esc the filter below takes, while it runs.
MainWindowWin32* escapeTarget = nullptr;

// The dialog manager turns Esc into IDCANCEL, the same command as the "종료"
// button and the close box. Esc has its own handler (it closes the screen
// preview first), so it is taken here, before the dialog manager sees it:
// IsDialogMessage hands each message to the thread's message filters first.
LRESULT CALLBACK escapeFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX && escapeTarget) {
        const auto* message = reinterpret_cast<const MSG*>(lParam);
        HWND window = escapeTarget->window();
        if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE && window &&
            (message->hwnd == window || IsChild(window, message->hwnd))) {
            escapeTarget->onEscape();
            return TRUE;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The filter, installed for one run of the window.
class EscapeFilter {
public:
    explicit EscapeFilter(MainWindowWin32& window)
        : m_previous(std::exchange(escapeTarget, &window)),
          m_hook(SetWindowsHookExW(WH_MSGFILTER, &escapeFilter, nullptr, GetCurrentThreadId())) {}
    ~EscapeFilter() {
        if (m_hook)
            UnhookWindowsHookEx(m_hook);
        escapeTarget = m_previous;
    }
    EscapeFilter(const EscapeFilter&) = delete;
    EscapeFilter& operator=(const EscapeFilter&) = delete;

private:
    MainWindowWin32* m_previous;
    HHOOK m_hook;
};

} // namespace

MainWindowWin32::MainWindowWin32(const std::optional<WebPaneClass>& webPane)
    : m_template(mainDialogLayout(), webPane) {}

void MainWindowWin32::bind(MainDialog& dialog) {
    m_dialog = &dialog;
}

INT_PTR MainWindowWin32::run() {
    const EscapeFilter escape(*this);
    return runModal(m_template, nullptr);
}

void MainWindowWin32::onEscape() {
    perform(Action::Escape);
}

bool MainWindowWin32::perform(std::optional<Action> action) {
    if (!m_dialog || !action)
        return false;
    // Each action runs as one handler: input held during its adb runs comes
    // back after it, and after any box it showed.
    const HandlerInputScope handler;
    m_dialog->perform(*action);
    return true;
}

HWND MainWindowWin32::control(int id) const {
    return GetDlgItem(window(), id);
}

std::optional<INT_PTR> MainWindowWin32::onMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        onInitDialog();
        // The dialog manager puts the focus on the first tab stop.
        return TRUE;
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        // Windows keeps a system command's low four bits for itself.
        if (perform(menuAction(static_cast<unsigned>(wParam) & 0xFFF0)))
            return TRUE;
        return std::nullopt;
    case WM_VKEYTOITEM:
        // Ctrl+A in the list selects every entry, as in other lists that
        // take several; other keys keep the list's own handling.
        if (LOWORD(wParam) == 'A' && GetKeyState(VK_CONTROL) < 0) {
            SendMessageW(control(kDeviceListId), LB_SETSEL, TRUE, -1);
            perform(Action::PickedDevices);
            return -2;
        }
        return -1;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(whiteBrush());
    case WM_CTLCOLORSTATIC:
        // Static texts lie on the white face.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(whiteBrush());
    case WM_DESTROY:
        m_upperBanner.detach();
        m_lowerBanner.detach();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void MainWindowWin32::onInitDialog() {
    centerWindow(window(), nullptr);
    SendMessageW(window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(mainIcon(SM_CXICON)));
    SendMessageW(window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(mainIcon(SM_CXSMICON)));
    m_upperBanner.attach(control(kUpperBannerId));
    m_lowerBanner.attach(control(kLowerBannerId));
    if (m_dialog)
        m_dialog->initialize();
}

void MainWindowWin32::onCommand(int id, int code) {
    // Enter comes as the default button's IDOK, "종료", the close box and
    // Alt+F4 as IDCANCEL, both with BN_CLICKED; Esc never gets here
    // (onEscape). The list tells of a new selection with LBN_SELCHANGE.
    const bool asked = id == kDeviceListId ? code == LBN_SELCHANGE : code == BN_CLICKED;
    if (asked)
        perform(controlAction(id));
}

void MainWindowWin32::setVersionText(TextView text) {
    SetWindowTextW(control(kVersionId), toWideString(text).c_str());
}

void MainWindowWin32::setDevices(std::vector<Text> serials) {
    HWND list = control(kDeviceListId);
    // One repaint for the whole listing, however long.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::size_t textBytes = 0;
    for (const Text& serial : serials)
        textBytes += (serial.size() + 1) * sizeof(wchar_t);
    SendMessageW(list, LB_INITSTORAGE, serials.size(), static_cast<LPARAM>(textBytes));
    for (const Text& serial : serials)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWideString(serial).c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void MainWindowWin32::selectRows(const std::vector<std::size_t>& rows) {
    // The list says nothing of selections made by messages, so no
    // LBN_SELCHANGE comes back.
    HWND list = control(kDeviceListId);
    SendMessageW(list, LB_SETSEL, FALSE, -1);
    // Runs of neighbours as one range each.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        SendMessageW(list, LB_SELITEMRANGEEX, static_cast<WPARAM>(rows[i]),
                     static_cast<LPARAM>(rows[last]));
        i = last + 1;
    }
    // Arrow keys and Shift go on from the first kept entry.
    if (!rows.empty()) {
        SendMessageW(list, LB_SETANCHORINDEX, static_cast<WPARAM>(rows.front()), 0);
        SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(rows.front()), FALSE);
    }
}

std::vector<std::size_t> MainWindowWin32::selectedRows() const {
    HWND list = control(kDeviceListId);
    const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (count == LB_ERR || count <= 0)
        return {};
    // LB_GETSELITEMS hands them out in list order.
    std::vector<int> indexes(static_cast<std::size_t>(count));
    const LRESULT got = SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                     reinterpret_cast<LPARAM>(indexes.data()));
    indexes.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
    std::vector<std::size_t> rows;
    rows.reserve(indexes.size());
    for (const int index : indexes)
        if (index >= 0)
            rows.push_back(static_cast<std::size_t>(index));
    return rows;
}

Text MainWindowWin32::tapXText() const {
    return windowText(control(kTapXId));
}

Text MainWindowWin32::tapYText() const {
    return windowText(control(kTapYId));
}

void MainWindowWin32::setTapTexts(TextView x, TextView y) {
    SetWindowTextW(control(kTapXId), toWideString(x).c_str());
    SetWindowTextW(control(kTapYId), toWideString(y).c_str());
}

void MainWindowWin32::focusControl(int id) {
    // The dialog manager's way, so the default button follows the focus.
    SendMessageW(window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control(id)), TRUE);
}

void MainWindowWin32::runAboutBox(TextView toolLine) {
    AboutBoxWin32 about(toolLine);
    about.run(window());
}

void MainWindowWin32::close() {
    if (window())
        EndDialog(window(), kIdCancel);
}

void MainWindowWin32::appendSeparator() {
    if (HMENU menu = GetSystemMenu(window(), FALSE))
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

void MainWindowWin32::appendItem(unsigned command, TextView text) {
    if (HMENU menu = GetSystemMenu(window(), FALSE))
        AppendMenuW(menu, MF_STRING, command, toWideString(text).c_str());
}

} // namespace tapdeck::win32
