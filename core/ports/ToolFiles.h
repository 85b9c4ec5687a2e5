#pragma once
// What the adb lookup (core/adb/ToolLookup.h) needs to know of this system:
// where it looks, what stands at each place, and the full name a place is
// reported by.

#include "core/adb/ToolLookup.h"

#include <filesystem>

namespace tapdeck {

class ToolFiles {
public:
    virtual ~ToolFiles() = default;
    // Where this process looks now: its own folder, PATH, the SDK variables
    // and the SDK's per-user place. Asked at every run, from any thread.
    [[nodiscard]] virtual ToolSearch search() const = 0;
    // What stands at file; from any thread.
    [[nodiscard]] virtual ToolFile look(const std::filesystem::path& file) const = 0;
    // file as a full path, as the system would open it; empty when there is
    // none.
    [[nodiscard]] virtual std::filesystem::path
    fullPath(const std::filesystem::path& file) const = 0;
};

} // namespace tapdeck
