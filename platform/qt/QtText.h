#pragma once
// The core's UTF-16 text and Qt's strings hold the same code units.

#include "core/text/Text.h"

#include <QString>

namespace tapdeck::qt {

[[nodiscard]] inline QString toQString(TextView text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

[[nodiscard]] inline Text toText(const QString& text) {
    return text.toStdU16String();
}

} // namespace tapdeck::qt
