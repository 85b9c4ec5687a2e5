#include "platform/qt/NotePaneQt.h"

#include "platform/qt/QtText.h"

namespace tapdeck::qt {

NotePaneQt::NotePaneQt(TextView note, QWidget* parent) : QLabel(toQString(note), parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

} // namespace tapdeck::qt
