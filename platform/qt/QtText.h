#pragma once
// The core's UTF-16 text and Qt's strings hold the same code units.

#include "core/text/Text.h"

#include <QString>

namespace tapdeck::qt {

// Unit for unit: a leading U+FEFF or U+FFFE is text like any other, not a
// byte-order mark to act on.
[[nodiscard]] inline QString toQString(TextView text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

[[nodiscard]] inline Text toText(const QString& text) {
    return text.toStdU16String();
}

} // namespace tapdeck::qt
