#pragma once
// Where a minimised window draws its icon: centred in the client area, in
// signed arithmetic that truncates toward zero, so an empty client area with
// a 32-pixel icon gives (-15, -15).

#include <QPoint>
#include <QSize>

[[nodiscard]] constexpr QPoint iconPosition(QSize client, QSize icon) {
    return {(client.width() - icon.width() + 1) / 2, (client.height() - icon.height() + 1) / 2};
}
