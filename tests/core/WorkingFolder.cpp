/*
 * Makes a fresh, randomly named folder under the system temporary path and sets it as the current
 * working folder while the object lives. On destruction the earlier working folder is restored and
 * the new folder removed with its contents. The earlier folder is captured in the member
 * initialiser, before the constructor changes anything.
 */
#include "WorkingFolder.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tapdeck {

WorkingFolder::WorkingFolder() : m_previous(std::filesystem::current_path()) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false for a name that already exists, so only a folder this loop
    // made is taken, within 100 tries.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const auto candidate = base / ("tapdeck-core-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate))
            m_path = candidate;
    }
    if (m_path.empty())
        throw std::runtime_error("no fresh temporary folder could be made");
    std::filesystem::current_path(m_path);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    // The earlier folder is made current first, so the folder is no longer in use when it is
    // removed. Errors are ignored so the destructor cannot throw.
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void WorkingFolder::write(const std::filesystem::path& name, std::string_view bytes) const {
    // Binary mode keeps the bytes as given, and trunc replaces any earlier content.
    std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("could not write " + (m_path / name).string());
}

} // namespace tapdeck
