#pragma once
// A fresh temporary folder made the working folder for one test, where the
// dialog reads result.txt; the earlier working folder is restored and the
// folder removed afterwards. Standard C++ only, so it runs under Wine too.

#include <filesystem>
#include <string_view>

namespace tapdeck {

class WorkingFolder {
public:
    WorkingFolder();
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // Writes bytes into name inside the folder, replacing it.
    void write(const std::filesystem::path& name, std::string_view bytes) const;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

} // namespace tapdeck
