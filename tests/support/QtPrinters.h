#pragma once
// Readable test failures: Qt strings and the core's commands printed as text
// instead of raw bytes.

#include "core/adb/AdbCommand.h"
#include "core/adb/WindowsQuoting.h"

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tapdeck {
inline void PrintTo(const AdbCommand& command, std::ostream* out) {
    *out << "adb " << encodeUtf8Lossy(joinCommandLine(command.arguments));
}
} // namespace tapdeck
