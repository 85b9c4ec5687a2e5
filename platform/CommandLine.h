#pragma once
// Command lines as one text, Windows style: an argument with a blank, a tab
// or a double quote is quoted, and splitting a line undoes exactly that.

#include <QString>
#include <QStringList>

namespace platform {

// Unchanged when text is not empty and holds no blank, tab or double quote;
// otherwise quoted so that splitCommandLine gives it back as one argument.
[[nodiscard]] QString quoteArgument(const QString& text);

// The arguments of a line, the program name first.
[[nodiscard]] QStringList splitCommandLine(const QString& line);

} // namespace platform
