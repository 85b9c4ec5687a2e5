#pragma once
// The listing's line for the command interpreter (cmd.exe), which finds the
// tool by its own search and sends the tool's standard output into a file.

#include "core/text/Text.h"

#include <optional>
#include <vector>

namespace tapdeck::win32 {

// "cmd.exe /d /v:off /s /c "WORDS > "FILE""": the words (the tool's name
// first) quoted where the interpreter or the tool's C run time would split or
// act on them, the file name always quoted. nullopt when a word or the file
// name holds what the interpreter acts on even inside quotes (%, a quote, a
// control character).
[[nodiscard]] std::optional<Text> interpreterLine(const std::vector<Text>& words,
                                                  TextView outputFile);

} // namespace tapdeck::win32
