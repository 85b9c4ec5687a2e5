#pragma once
// The dialog window of the program's windows: built from a DialogTemplate,
// controls found by id, commands routed through a message map, a window menu
// of its own, and a modal run that ends with a result code.

#include "platform/DialogTemplate.h"
#include "platform/SystemMenu.h"

#include <QDialog>
#include <QIcon>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr unsigned SC_CLOSE = 0xF060;
inline constexpr unsigned SC_KEYMENU = 0xF100;

// Notifications a control sends to its dialog.
enum class Notification {
    Clicked,         // push button pressed
    SelectionChange, // list box selection changed by the user
};

class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(DialogTemplate layout, QWidget* parent = nullptr);
    ~Dialog() override;

    // Creates the controls and runs OnInitDialog, without a modal run.
    // Returns false when a control could not be created.
    bool Create();
    // Creates the window if needed and runs it modally. Returns the value
    // given to EndDialog, or -1 when the window could not be created.
    int DoModal();
    void EndDialog(int result);

    [[nodiscard]] QWidget* GetDlgItem(int id) const;
    // Every control in layout order (those without an id included).
    [[nodiscard]] const std::vector<QWidget*>& controls() const { return m_controlsInOrder; }
    [[nodiscard]] const DialogTemplate& layout() const { return m_layout; }

    // The window menu (right-click on the face, or Alt+Space).
    [[nodiscard]] SystemMenu* GetSystemMenu(bool revert);
    void showSystemMenu(const QPoint& globalPos);

    void SetIcon(const QIcon& icon, bool bigIcon);
    void SetBackgroundColor(const QColor& color, bool repaint = true);
    [[nodiscard]] bool IsIconic() const { return isMinimized(); }

    // Delivers a command as the control with that id would.
    void SendCommand(Notification code, int id);

protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange() {}
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnSysCommand(unsigned id, long lParam);
    virtual void OnPaint();

    // One entry of the message map: which notification of which control
    // goes to which handler. Later entries for the same pair are ignored.
    void mapCommand(Notification code, int id, std::function<void()> handler);
    // The default painting of the face, for OnPaint overrides.
    void paintFace();

    void reject() override;
    void accept() override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool createControls();
    QWidget* createControl(const ControlTemplate& control);
    void dispatch(Notification code, int id);

    DialogTemplate m_layout;
    bool m_created = false;
    std::vector<QWidget*> m_controlsInOrder; // owned by Qt's parent/child tree
    std::map<int, QWidget*> m_controlsById;
    std::map<std::pair<Notification, int>, std::function<void()>> m_messageMap;
    std::unique_ptr<SystemMenu> m_systemMenu;
    QColor m_faceColor;
};

} // namespace platform
