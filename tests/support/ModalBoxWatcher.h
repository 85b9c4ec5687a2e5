#pragma once
// Watches for message boxes while a test runs code that shows them modally:
// each box is noted (caption, text, icon, buttons, owner) and closed with
// its first button.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttonTexts;
    QWidget* owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::TextFormat textFormat = Qt::AutoText;
};

class ModalBoxWatcher {
public:
    // onBox runs while the box is still open, before it is closed.
    explicit ModalBoxWatcher(std::function<void(const SeenBox&)> onBox = {});

    [[nodiscard]] const std::vector<SeenBox>& boxes() const { return m_boxes; }
    // The texts of the boxes seen, in order.
    [[nodiscard]] std::vector<QString> texts() const;

private:
    void look();

    std::function<void(const SeenBox&)> m_onBox;
    std::vector<SeenBox> m_boxes;
    QTimer m_timer;
};
