#include "platform/win32/FileStoreWin32.h"

#include "platform/win32/KernelHandle.h"
#include "platform/win32/WideText.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace tapdeck::win32 {

namespace {

// A new file beside name: CREATE_NEW makes it ours (whatever is already
// under the chosen name, a link included, fails the create, which then tries
// another name).
KernelHandle createBeside(const std::wstring& name, std::wstring& made) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        made = name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt) + L".new";
        KernelHandle file(CreateFileW(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
        if (file || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return KernelHandle();
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Once a write has failed part-way, nothing more is appended: what follows
// would land after a gap.
class NewFileWin32 final : public NewFile {
public:
    explicit NewFileWin32(KernelHandle file) : m_file(std::move(file)) {}

    bool write(std::string_view bytes) override {
        m_failed = m_failed || !writeAll(m_file.get(), bytes);
        return !m_failed;
    }

private:
    KernelHandle m_file;
    bool m_failed = false;
};

} // namespace

bool FileStoreWin32::replace(TextView name, std::string_view bytes) {
    const std::wstring target = toWideString(name);
    std::wstring made;
    KernelHandle file = createBeside(target, made);
    if (!file)
        return false;
    const bool written = writeAll(file.get(), bytes);
    file.reset();
    if (written && MoveFileExW(made.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileW(made.c_str());
    return false;
}

FileKind FileStoreWin32::kind(TextView name) const {
    const DWORD attributes = GetFileAttributesW(toWideString(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileKind::Missing
                                                                              : FileKind::Other;
    }
    if (attributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return FileKind::Other;
    return FileKind::Regular;
}

std::optional<std::string> FileStoreWin32::read(TextView name, std::size_t maxBytes) const {
    if (kind(name) != FileKind::Regular)
        return std::nullopt;
    // Shared every way: adb's writer may still hold the file it just wrote.
    const KernelHandle file(
        CreateFileW(toWideString(name).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    LARGE_INTEGER size{};
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size) ||
        size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxBytes)
        return std::nullopt;
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD piece =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        DWORD got = 0;
        if (!ReadFile(file.get(), content.data() + done, piece, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    content.resize(done);
    return content;
}

bool FileStoreWin32::rename(TextView from, TextView to) {
    return kind(from) == FileKind::Regular &&
           MoveFileExW(toWideString(from).c_str(), toWideString(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
}

bool FileStoreWin32::remove(TextView name) {
    switch (kind(name)) {
    case FileKind::Missing:
        return true;
    case FileKind::Regular:
        return DeleteFileW(toWideString(name).c_str()) != 0 ||
               GetLastError() == ERROR_FILE_NOT_FOUND;
    case FileKind::Other:
        break;
    }
    return false;
}

std::unique_ptr<NewFile> FileStoreWin32::createNew(TextView name) {
    // CREATE_NEW fails on whatever stands under the name, a link included.
    // Shared for reading, renaming and removing: the preview may open the
    // file while it is written, and the capture renames it as soon as the
    // writer is done, even should the system still be closing the handle. Not
    // inheritable: the tools started meanwhile must not hold it.
    KernelHandle file(CreateFileW(toWideString(name).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return nullptr;
    return std::make_unique<NewFileWin32>(std::move(file));
}

} // namespace tapdeck::win32
