#pragma once
// Windows command lines: a program receives one line and splits it into
// arguments by the C run time's rules. Quoting an argument array by those
// rules makes every argument arrive whole, whatever it holds.

#include "core/text/Text.h"

#include <vector>

namespace tapdeck {

// Unchanged when text is not empty and holds no blank, tab or double quote;
// otherwise quoted so that the C run time gives it back as one argument.
[[nodiscard]] Text quoteArgument(TextView text);

// The arguments, each quoted where needed, joined by single blanks.
[[nodiscard]] Text joinCommandLine(const std::vector<Text>& arguments);

} // namespace tapdeck
