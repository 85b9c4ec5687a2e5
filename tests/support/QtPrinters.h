#pragma once
// Readable test failures: Qt strings printed as text instead of raw bytes.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
