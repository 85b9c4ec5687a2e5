#pragma once
// The application title, the caption of every message box and the user agent
// of the version check: the executable's file name, so that a renamed copy
// names itself, without a Windows ".exe" (the only extension it has).

#include "core/text/Text.h"

namespace tapdeck {

[[nodiscard]] Text applicationTitle(TextView executablePath);

} // namespace tapdeck
