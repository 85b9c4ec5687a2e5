#pragma once
// Watches for message boxes while a test runs code that shows them modally:
// each box is noted (caption, text, icon, buttons) and closed with OK.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    std::chrono::steady_clock::time_point closedAt;
};

class ModalBoxWatcher : public QObject {
public:
    // onBox runs while the box is still open, before it is closed.
    explicit ModalBoxWatcher(std::function<void(const SeenBox&)> onBox = {});

    [[nodiscard]] const std::vector<SeenBox>& boxes() const { return m_boxes; }
    // The texts of the boxes seen, in order.
    [[nodiscard]] std::vector<QString> texts() const;
    void clear() { m_boxes.clear(); }

private:
    void look();

    std::function<void(const SeenBox&)> m_onBox;
    std::vector<SeenBox> m_boxes;
    QTimer m_timer;
};
