/*
 * Gives one test a folder of its own, with a random name under the temp directory, and makes it
 * the current directory so that relative names land in it. The file helpers all work relative to
 * that folder. The destructor restores the previous directory before removing the folder, and it
 * ignores errors so that it cannot throw. ScopedEnvironment saves a variable's earlier value and
 * puts it back, or deletes the variable if it was unset.
 */
#include "ToolFolder.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tapdeck::win32::test {

namespace {

std::filesystem::path testProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH)
        throw std::runtime_error("the test program's own path is not known");
    return std::filesystem::path(path).parent_path();
}

} // namespace

ToolFolder::ToolFolder() : m_previous(std::filesystem::current_path()) {
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() /
             ("tapdeck-runner-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(m_path);
    std::filesystem::current_path(m_path);
}

ToolFolder::~ToolFolder() {
    std::error_code error;
    // The folder must stop being the current directory before remove_all can delete it on Windows.
    std::filesystem::current_path(m_previous, error);
    std::filesystem::remove_all(m_path, error);
}

void ToolFolder::installTool(const char* tool, const std::filesystem::path& folder) const {
    std::filesystem::create_directories(m_path / folder);
    std::filesystem::copy_file(testProgramFolder() / tool, m_path / folder / "adb.exe",
                               std::filesystem::copy_options::overwrite_existing);
}

void ToolFolder::write(const std::filesystem::path& name, const std::string& bytes) const {
    std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("could not write " + (m_path / name).string());
}

std::optional<std::string> ToolFolder::read(const std::filesystem::path& name) const {
    std::ifstream in(m_path / name, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ToolFolder::records(const std::filesystem::path& name) const {
    std::vector<std::string> records;
    std::istringstream in(read(name).value_or(std::string()));
    // A trailing NUL adds no empty last record, and a missing file gives no records.
    for (std::string record; std::getline(in, record, '\0');)
        records.push_back(record);
    return records;
}

ScopedEnvironment::ScopedEnvironment(const wchar_t* name, const std::wstring& value)
    : m_name(name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size > 0) {
        std::wstring previous(size, L'\0');
        // The first call returns the size including the terminator, and this call returns the
        // length without it, so the resize drops the terminator.
        previous.resize(GetEnvironmentVariableW(name, previous.data(), size));
        m_previous = previous;
    }
    SetEnvironmentVariableW(name, value.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    // A nullptr value deletes a variable that had not been set before.
    SetEnvironmentVariableW(m_name.c_str(), m_previous ? m_previous->c_str() : nullptr);
}

} // namespace tapdeck::win32::test
