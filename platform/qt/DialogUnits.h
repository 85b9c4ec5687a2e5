#pragma once
// Dialog units to pixels from a font's metrics: a horizontal unit is a quarter
// of the average character width, a vertical unit an eighth of the height.

#include <QFont>
#include <QRect>

namespace tapdeck::qt {

struct DialogBaseUnits {
    double x = 0; // average character width in pixels
    double y = 0; // character height in pixels

    [[nodiscard]] QRect toPixels(int x, int y, int cx, int cy) const;
    [[nodiscard]] int toPixelsX(int du) const;
    [[nodiscard]] int toPixelsY(int du) const;
};

[[nodiscard]] DialogBaseUnits baseUnitsOf(const QFont& font);

// The face of every dialog: 9 point in a sans that renders Korean.
[[nodiscard]] QFont dialogFont(int pointSize);

} // namespace tapdeck::qt
