#pragma once
// A fresh working folder for one runner test, with a chosen stand-in tool
// copied in as adb.exe; the previous working folder is restored and the
// folder removed afterwards.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tapdeck::win32::test {

// The stand-in tools built beside the test program.
inline constexpr char kArgvEcho[] = "argv_echo.exe";
inline constexpr char kHangWithChild[] = "hang_with_child.exe";

class ToolFolder {
public:
    ToolFolder();
    ~ToolFolder();
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // Copies the stand-in tool into folder (relative to this one) as adb.exe.
    void installTool(const char* tool, const std::filesystem::path& folder = ".") const;
    void write(const std::filesystem::path& name, const std::string& bytes) const;
    // The whole file, or nullopt when it is not there.
    [[nodiscard]] std::optional<std::string> read(const std::filesystem::path& name) const;
    // A file of NUL-ended UTF-8 records, as the echo tool writes them.
    [[nodiscard]] std::vector<std::string> records(const std::filesystem::path& name) const;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

// Sets an environment variable of this process (and so of the tools it
// starts) for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const std::wstring& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring m_name;
    std::optional<std::wstring> m_previous;
};

} // namespace tapdeck::win32::test
