#pragma once
// The main dialog's window on Windows: a modal dialog built from the core's
// layout. It is the window, window menu and banner panes that the core's
// MainDialog drives, and it hands every user action to that dialog.

#include "core/ports/MainWindow.h"
#include "core/ports/WindowMenu.h"
#include "core/ui/Action.h"
#include "platform/win32/BannerPaneWin32.h"
#include "platform/win32/DialogTemplate.h"
#include "platform/win32/ModalDialog.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tapdeck {
class MainDialog;
}

namespace tapdeck::win32 {

class MainWindowWin32 final : public ModalDialog, public MainWindow, public WindowMenu {
public:
    // webPane: the host window class of the banner panes; without one they
    // stay blank.
    explicit MainWindowWin32(const std::optional<WebPaneClass>& webPane = std::nullopt);

    // Routes the window's buttons, list, keys and menu to dialog.
    void bind(MainDialog& dialog);

    // Runs the window until it is closed. Before it is first shown, the bound
    // dialog initializes.
    INT_PTR run();

    // The Esc key in the window, taken before the dialog manager would make
    // it IDCANCEL.
    void onEscape();

    [[nodiscard]] BannerPaneWin32& upperBanner() { return m_upperBanner; }
    [[nodiscard]] BannerPaneWin32& lowerBanner() { return m_lowerBanner; }

    // MainWindow
    void setVersionText(TextView text) override;
    void setDevices(std::vector<Text> serials) override;
    void selectRows(const std::vector<std::size_t>& rows) override;
    [[nodiscard]] std::vector<std::size_t> selectedRows() const override;
    [[nodiscard]] Text tapXText() const override;
    [[nodiscard]] Text tapYText() const override;
    void setTapTexts(TextView x, TextView y) override;
    void focusControl(int id) override;
    void runAboutBox(TextView toolLine) override;
    void close() override;

    // WindowMenu
    void appendSeparator() override;
    void appendItem(unsigned command, TextView text) override;

protected:
    std::optional<INT_PTR> onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void onInitDialog();
    void onCommand(int id, int code);
    // Hands the dialog one action as one handler; false when there is none
    // to hand (no dialog bound, or not the program's own command).
    bool perform(std::optional<Action> action);
    [[nodiscard]] HWND control(int id) const;

    DialogTemplate m_template;
    MainDialog* m_dialog = nullptr;
    BannerPaneWin32 m_upperBanner;
    BannerPaneWin32 m_lowerBanner;
};

} // namespace tapdeck::win32
