#pragma once
// The C run time's splitting of a Windows command line, as the quoting tests
// check joinCommandLine against it.

#include "core/text/Text.h"

#include <vector>

namespace tapdeck::test {

// The arguments of a line as the C run time splits it, program name first
// (the program name takes no escapes).
[[nodiscard]] std::vector<Text> splitCommandLine(TextView line);

} // namespace tapdeck::test
