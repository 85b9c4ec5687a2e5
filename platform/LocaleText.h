#pragma once
// Narrow text at the program's borders (the shell line, result.txt, the
// clipboard, the version reply) is in the locale's encoding.

#include <QByteArray>
#include <QString>

namespace platform {

// Invalid or incomplete sequences become U+FFFD; a byte-order mark is kept
// as a character.
[[nodiscard]] QString fromLocaleEncoding(QByteArrayView bytes);
[[nodiscard]] QByteArray toLocaleEncoding(const QString& text);

} // namespace platform
