#pragma once
// A fresh folder as the working folder for one test (result.txt lands there),
// removed with the previous working folder restored afterwards.

#include <filesystem>
#include <random>
#include <string>

namespace tapdeck::win32::test {

class ScratchFolder {
public:
    ScratchFolder() : m_previous(std::filesystem::current_path()) {
        std::random_device random;
        m_path =
            std::filesystem::temp_directory_path() / ("tapdeck-win32-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
        std::filesystem::current_path(m_path);
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::current_path(m_previous, error);
        std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

} // namespace tapdeck::win32::test
