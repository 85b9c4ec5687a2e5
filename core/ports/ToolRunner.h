#pragma once
// Carrying out what the program asks of adb. While a request runs the window
// keeps painting and user input is held until the handler that asked has
// returned.

#include "core/adb/AdbRequest.h"
#include "core/adb/RunResult.h"

#include <chrono>
#include <span>
#include <vector>

namespace tapdeck {

class ToolRunner {
public:
    virtual ~ToolRunner() = default;
    virtual RunResult run(const AdbRequest& request, std::chrono::milliseconds timeLimit) = 0;
    // Starts every request at once and returns when all have ended, each
    // within timeLimit; the results come in the requests' order.
    virtual std::vector<RunResult> runAll(std::span<const AdbRequest> requests,
                                          std::chrono::milliseconds timeLimit) = 0;
    // On the calling thread, any but the window's, which it never waits on
    // nor holds: the screen window's frames and gestures. From several
    // threads at once.
    virtual RunResult runHere(const AdbRequest& request, std::chrono::milliseconds timeLimit) = 0;
};

} // namespace tapdeck
