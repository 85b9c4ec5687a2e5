#pragma once
// The row of controls over the screen: the live toggle, the three keys, the
// text to type and its button, the macro's record, stop and play and its
// rounds. Laid out left to right, wrapping onto more lines when the window
// is narrower than the row, a label never parted from its field.

#include <QWidget>

#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tapdeck::qt {

class ScreenControlRow final : public QWidget {
    Q_OBJECT
public:
    explicit ScreenControlRow(QWidget* parent = nullptr);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    // As wide as its widest group, so that every control stays whole.
    [[nodiscard]] QSize minimumSizeHint() const override;

    QCheckBox* const live;
    QPushButton* const back;
    QPushButton* const home;
    QPushButton* const recents;
    QLineEdit* const text;
    QPushButton* const send;
    QPushButton* const record;
    QPushButton* const stop;
    QPushButton* const play;
    QSpinBox* const rounds;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the groups in lines at that width (only when place is set) and
    // returns the height they take.
    int layOut(int width, bool place) const;

    // Controls that stay on one line together, in order.
    std::vector<std::vector<QWidget*>> m_groups;
};

} // namespace tapdeck::qt
