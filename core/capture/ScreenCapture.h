#pragma once
// The capture as one file transaction: each instance's screen streamed into
// a part file beside its own file (or, from a device too old to stream,
// taken in the three steps of old), checked to be one whole PNG, and only
// then renamed over the file, so that a failed or damaged capture keeps the
// previous image.

#include "core/adb/AdbRequest.h"
#include "core/ports/FileStore.h"
#include "core/ports/ToolRunner.h"
#include "core/text/Text.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tapdeck {

// A screen file larger than this is nothing a device sends.
inline constexpr std::size_t kMostCaptureBytes = std::size_t{256} << 20;
// The longest name a file may have on either system (in UTF-16 units on
// Windows, in UTF-8 bytes on Linux).
inline constexpr std::size_t kLongestFileName = 255;

struct CaptureOutcome {
    // A new image replaced the file (a failed removal on the device may
    // still be told).
    bool landed = false;
    std::optional<Text> failure;
};

struct CaptureSteps {
    // Runs the commands, all at once when several, results in order.
    std::function<std::vector<RunResult>(const std::vector<AdbRequest>&)> runEach;
    // What the user is told of a run that failed; nullopt for one that worked.
    std::function<std::optional<Text>(const RunResult&)> failureText;
    FileStore& files;
};

// Captures serials[i]'s screen into files[i]. With a single instance a part
// file in the way is told before adb runs.
[[nodiscard]] std::vector<CaptureOutcome> captureScreens(std::span<const Text> serials,
                                                         std::span<const Text> files,
                                                         const CaptureSteps& steps);

} // namespace tapdeck
