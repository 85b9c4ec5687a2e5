#pragma once
// A dialog window built from one of the core's layouts: its controls placed
// in dialog units, found by id, the tab order of the layout, a window menu of
// its own (right-click on the face, a label, a button or a list, where those
// pass the click on; or Alt+Space), and Esc, the close box and Alt+F4 all
// becoming the Cancel command, unless a window gives Esc its own meaning.

#include "core/dialogs/DialogLayout.h"

#include <QColor>
#include <QDialog>
#include <QIcon>
#include <functional>
#include <map>
#include <vector>

namespace tapdeck::qt {

// Makes the web pane of a layout; the dialog owns what it returns.
using WebPaneFactory = std::function<QWidget*(QWidget* parent)>;

class DialogWindow : public QDialog {
    Q_OBJECT
public:
    DialogWindow(const DialogLayout& layout, const QIcon& icon, QWidget* parent = nullptr,
                 WebPaneFactory makeWebPane = {});

    [[nodiscard]] QWidget* control(int id) const;
    // Every control in layout order, those without an id included.
    [[nodiscard]] const std::vector<QWidget*>& controls() const { return m_controls; }

    // Items after the window's own "닫기(&C)".
    void appendMenuSeparator();
    void appendMenuItem(unsigned command, const QString& text);
    void showWindowMenu(const QPoint& globalPos);

    void setFaceColor(const QColor& color);
    // Shows the window centred over its owner (or the screen) and runs it
    // modally until done() is called.
    int runModal();

signals:
    // A push button was pressed (Enter on the default button included).
    void buttonClicked(int id);
    // The user changed a list's selection.
    void selectionChanged(int id);
    // A command of the window menu.
    void systemCommand(unsigned command);
    // Esc, the close box, Alt+F4, the menu's Close: the Cancel command.
    void cancelRequested();

protected:
    // The Esc key: the Cancel command here.
    virtual void escapePressed();
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void accept() override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* createControl(const ControlLayout& entry, const QIcon& icon,
                           const WebPaneFactory& makeWebPane);

    std::vector<QWidget*> m_controls; // owned by Qt's parent/child tree
    std::map<int, QWidget*> m_controlsById;
    struct MenuItem {
        bool separator;
        unsigned command;
        QString text;
    };
    std::vector<MenuItem> m_menu;
    QColor m_face;
};

} // namespace tapdeck::qt
