#pragma once
// Handles on a dialog's controls, attached after the controls exist
// (DDX_Control style). A handle owns nothing: the dialog's window does.

#include <QListWidget>
#include <QPointer>
#include <QString>

class QWidget;

namespace platform {

// The list box widget: single selection, no sorting; focus alone does not
// pick an entry, so the first arrow key selects the first one.
class ListBoxWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ListBoxWidget(QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

class Control {
public:
    void Attach(QWidget* widget) { m_widget = widget; }
    [[nodiscard]] QWidget* widget() const { return m_widget; }
    [[nodiscard]] bool attached() const { return !m_widget.isNull(); }

    [[nodiscard]] QString GetWindowText() const;
    void SetWindowText(const QString& text);

protected:
    QPointer<QWidget> m_widget;
};

class ListBox : public Control {
public:
    void ResetContent();
    int AddString(const QString& text);
    [[nodiscard]] int GetCount() const;
    [[nodiscard]] int GetCurSel() const; // -1 when nothing is selected
    [[nodiscard]] QString GetText(int index) const;

private:
    [[nodiscard]] QListWidget* list() const;
};

class Edit : public Control {};
class Static : public Control {};

// Lets only digits be typed into an edit field; pasting is not filtered.
void makeNumberOnly(QWidget* edit);

} // namespace platform
