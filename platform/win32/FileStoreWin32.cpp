#include "platform/win32/FileStoreWin32.h"

#include "platform/win32/KernelHandle.h"
#include "platform/win32/WideText.h"

#include <algorithm>
#include <string>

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

} // namespace tapdeck::win32
