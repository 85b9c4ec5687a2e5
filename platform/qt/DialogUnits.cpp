#include "platform/qt/DialogUnits.h"

#include <QFontMetricsF>
#include <cmath>

namespace tapdeck::qt {

namespace {
int scaled(int du, double base, int divisor) {
    return static_cast<int>(std::lround(du * base / divisor));
}
} // namespace

QRect DialogBaseUnits::toPixels(int dx, int dy, int cx, int cy) const {
    return {toPixelsX(dx), toPixelsY(dy), toPixelsX(cx), toPixelsY(cy)};
}

int DialogBaseUnits::toPixelsX(int du) const {
    return scaled(du, x, 4);
}
int DialogBaseUnits::toPixelsY(int du) const {
    return scaled(du, y, 8);
}

DialogBaseUnits baseUnitsOf(const QFont& font) {
    const QFontMetricsF metrics(font);
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {metrics.horizontalAdvance(alphabet) / alphabet.size(), metrics.height()};
}

QFont dialogFont(int pointSize) {
    QFont font(QStringLiteral("Noto Sans CJK KR"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace tapdeck::qt
