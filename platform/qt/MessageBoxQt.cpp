#include "platform/qt/MessageBoxQt.h"

#include "core/text/LineBreaks.h"
#include "platform/qt/QtText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace tapdeck::qt {

namespace {

// The longest run without a space that a line of the box may hold: at most
// the core's, and fewer where the text's widest character would make such
// a run wider than half the screen, so the box (icon, margins and all)
// stays narrower than the screen.
std::size_t longestRunFor(const QString& text, const QFontMetrics& metrics, int screenWidth) {
    int widest = 1;
    for (const QChar unit : text)
        widest = std::max(widest, metrics.horizontalAdvance(unit));
    const auto fitting = static_cast<std::size_t>(std::max(1, screenWidth / 2 / widest));
    return std::min(kLongestUnbrokenRun, fitting);
}

} // namespace

void MessageBoxQt::show(TextView text, MessageIcon icon) {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = m_owner;
    // A box shown while the main window is still being set up stands alone,
    // centred on the screen, rather than over a window not yet placed.
    if (owner && !owner->isVisible())
        owner = nullptr;
    QMessageBox box(icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
                    m_title, {}, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    // A box wraps its text only between words: a long serial or path gets
    // breaks of its own so the box fits on the screen.
    const QScreen* const screen = owner ? owner->screen() : QApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 640;
    box.setText(toQString(
        breakLongRuns(text, longestRunFor(toQString(text), box.fontMetrics(), screenWidth))));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

} // namespace tapdeck::qt
