#pragma once
// One banner pane: a web view control, told once which page to show.

#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>

class QWidget;

class CWebBrowser2 {
public:
    // The pane control's class id.
    static const QString& clsid();
    // Lets dialog layouts create panes from the class id.
    static void registerControlClass();

    // Creates the control as a child of parent; false when it cannot be made.
    bool Create(const QString& windowName, unsigned style, const QRect& rect, QWidget* parent,
                int id);
    void Attach(QWidget* control) { m_control = control; }
    [[nodiscard]] QWidget* control() const { return m_control; }

    // URL is used; the other four are accepted and may be null. Does nothing
    // when no web view stands behind the pane.
    void Navigate2(const QVariant* URL, const QVariant* Flags, const QVariant* TargetFrameName,
                   const QVariant* PostData, const QVariant* Headers);

private:
    QPointer<QWidget> m_control;
};
