#include "platform/qt/ScreenControlRow.h"

#include "core/dialogs/Strings.h"
#include "platform/qt/QtText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace tapdeck::qt {

namespace {

constexpr int kMargin = 4;
constexpr int kSpacing = 4;
// Between groups, a little more than inside one.
constexpr int kGroupSpacing = 8;
// The most rounds a macro plays.
constexpr int kMostRounds = 9999;

template <typename Control> Control* named(Control* control, TextView name) {
    control->setAccessibleName(toQString(name));
    return control;
}

QPushButton* button(TextView text, QWidget* parent) {
    return named(new QPushButton(toQString(text), parent), text);
}

QLabel* label(TextView text, QWidget* buddy, QWidget* parent) {
    auto* const made = named(new QLabel(toQString(text), parent), text);
    made->setBuddy(buddy);
    return made;
}

// What a control takes in the row: its hint, within the bounds set on it.
QSize preferredSize(const QWidget& control) {
    return control.sizeHint().expandedTo(control.minimumSize()).boundedTo(control.maximumSize());
}

int groupWidth(const std::vector<QWidget*>& group) {
    int width = 0;
    for (const QWidget* control : group)
        width += preferredSize(*control).width();
    return width + kSpacing * int(group.size() - 1);
}

int groupHeight(const std::vector<QWidget*>& group) {
    int height = 0;
    for (const QWidget* control : group)
        height = std::max(height, preferredSize(*control).height());
    return height;
}

} // namespace

ScreenControlRow::ScreenControlRow(QWidget* parent)
    : QWidget(parent),
      live(named(new QCheckBox(toQString(strings::kLiveToggle), this), strings::kLiveToggle)),
      back(button(strings::kBackKey, this)), home(button(strings::kHomeKey, this)),
      recents(button(strings::kRecentsKey, this)),
      text(named(new QLineEdit(this), strings::kTextField)), send(button(strings::kSendText, this)),
      record(button(strings::kRecordMacro, this)), stop(button(strings::kStopMacro, this)),
      play(button(strings::kPlayMacro, this)),
      rounds(named(new QSpinBox(this), strings::kMacroRounds)) {
    // Pressed while recording; only the core's state moves it.
    record->setCheckable(true);
    stop->setEnabled(false);
    // Room for a short text; longer text scrolls in the field.
    text->setMaximumWidth(text->fontMetrics().averageCharWidth() * 16);
    rounds->setRange(0, kMostRounds);
    rounds->setValue(1);
    // The screen's keys and macros are for the devices: the buttons take no
    // keyboard focus from the text field by being clicked.
    for (QPushButton* key : {back, home, recents, send, record, stop, play})
        key->setFocusPolicy(Qt::TabFocus);
    live->setFocusPolicy(Qt::TabFocus);
    m_groups = {
        {live}, {back},   {home}, {recents}, {label(strings::kTextField, text, this), text},
        {send}, {record}, {stop}, {play},    {label(strings::kMacroRounds, rounds, this), rounds}};
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ScreenControlRow::layOut(int width, bool place) const {
    // The groups each line takes, then each line's controls centred on it.
    std::vector<std::vector<const std::vector<QWidget*>*>> lines(1);
    int x = kMargin;
    for (const std::vector<QWidget*>& group : m_groups) {
        // A group that does not fit starts the next line, unless it is the
        // line's first: then it is cut rather than left out.
        if (x + groupWidth(group) > width - kMargin && !lines.back().empty()) {
            lines.emplace_back();
            x = kMargin;
        }
        lines.back().push_back(&group);
        x += groupWidth(group) + kGroupSpacing;
    }
    int y = kMargin;
    for (const auto& line : lines) {
        int lineHeight = 0;
        for (const std::vector<QWidget*>* group : line)
            lineHeight = std::max(lineHeight, groupHeight(*group));
        if (place) {
            int left = kMargin;
            for (const std::vector<QWidget*>* group : line) {
                for (QWidget* control : *group) {
                    const QSize size = preferredSize(*control);
                    control->setGeometry(left, y + (lineHeight - size.height()) / 2, size.width(),
                                         size.height());
                    left += size.width() + kSpacing;
                }
                left += kGroupSpacing - kSpacing;
            }
        }
        y += lineHeight + kSpacing;
    }
    return y - kSpacing + kMargin;
}

int ScreenControlRow::heightForWidth(int width) const {
    return layOut(width, false);
}

QSize ScreenControlRow::sizeHint() const {
    int width = 2 * kMargin - kGroupSpacing;
    for (const std::vector<QWidget*>& group : m_groups)
        width += groupWidth(group) + kGroupSpacing;
    return {width, heightForWidth(width)};
}

QSize ScreenControlRow::minimumSizeHint() const {
    int width = 0;
    for (const std::vector<QWidget*>& group : m_groups)
        width = std::max(width, groupWidth(group));
    width += 2 * kMargin;
    return {width, heightForWidth(width)};
}

void ScreenControlRow::resizeEvent(QResizeEvent* event) {
    layOut(width(), true);
    QWidget::resizeEvent(event);
}

} // namespace tapdeck::qt
