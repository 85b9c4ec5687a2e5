#pragma once
// The main dialog's window on Linux: built from the core's layout, it is the
// window, window menu and banner panes that the core's MainDialog drives,
// and it hands every user action to that dialog. F1 opens the About box, as
// the window menu's item does; Esc is a handler of its own (it closes the
// screen preview first).

#include "core/ports/BannerPane.h"
#include "core/ports/MainWindow.h"
#include "core/ports/WindowMenu.h"
#include "platform/qt/DialogWindow.h"

namespace tapdeck {
class MainDialog;
}

namespace tapdeck::qt {

class DeviceListView;

class MainWindowQt final : public DialogWindow, public MainWindow, public WindowMenu {
    Q_OBJECT
public:
    // makeWebPane makes the banner panes; without it they stay blank.
    explicit MainWindowQt(const QIcon& icon, WebPaneFactory makeWebPane = {});

    // Routes the window's buttons, list, keys and menu to dialog.
    void bind(MainDialog& dialog);

    [[nodiscard]] BannerPane& upperBanner();
    [[nodiscard]] BannerPane& lowerBanner();
    [[nodiscard]] DeviceListView& deviceList() const;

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

signals:
    void escapeRequested();

protected:
    void escapePressed() override;

private:
    class BlankPane final : public BannerPane {
    public:
        void navigate(TextView) override {}
    };
    BannerPane& paneAt(int id);

    QIcon m_icon;
    BlankPane m_blankPane;
};

} // namespace tapdeck::qt
