#pragma once
// What the adb lookup (core/adb/ToolLookup.h) needs to know of this system:
// where it looks, what stands at each place, and the full name a place is
// reported by.

#include "core/adb/ToolLookup.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tapdeck {

// What tells one state of a file from another: a file replaced or rewritten
// has another stamp.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // the system's own time of the last change, in its own unit
    std::uint64_t identity = 0; // the file's number on its volume, where the system has one
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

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
    // The stamp of the file that file leads to (links followed); nullopt
    // when there is none or it cannot be read. From any thread.
    [[nodiscard]] virtual std::optional<FileStamp>
    stamp(const std::filesystem::path& file) const = 0;
};

} // namespace tapdeck
