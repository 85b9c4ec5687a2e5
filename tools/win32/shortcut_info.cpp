// Reads a shortcut (.lnk) back through the shell's own IShellLinkW, for the
// installer's test: what a click on it would start, and where.
// Usage: shortcut_info.exe SHORTCUT.lnk OUTPUT.txt
// OUTPUT.txt gets UTF-8 key=value lines: target, arguments, folder (the
// working folder), icon and icon-index. Exit code 0 on success, 1 when the
// shortcut cannot be read, 2 on wrong usage.
#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <shlobj.h>

#include <fstream>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.pop_back(); // the terminator
    return bytes;
}

// COM for this thread, for as long as the object lives.
class ComApartment {
public:
    ComApartment() : m_ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (m_ok)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    [[nodiscard]] bool ok() const { return m_ok; }

private:
    bool m_ok;
};

// Releases the interface it holds.
template <typename Interface> class Ref {
public:
    Ref() = default;
    ~Ref() {
        if (m_pointer)
            m_pointer->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Interface** put() { return &m_pointer; }
    Interface* operator->() const { return m_pointer; }

private:
    Interface* m_pointer = nullptr;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    const ComApartment com;
    if (!com.ok())
        return 1;
    Ref<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.put()))))
        return 1;
    Ref<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))) ||
        FAILED(file->Load(argv[1], STGM_READ)))
        return 1;

    // SLGP_RAWPATH: the target as stored, not resolved again against the disk.
    wchar_t target[MAX_PATH] = {};
    wchar_t arguments[INFOTIPSIZE] = {};
    wchar_t folder[MAX_PATH] = {};
    wchar_t icon[MAX_PATH] = {};
    int iconIndex = 0;
    if (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) ||
        FAILED(link->GetArguments(arguments, INFOTIPSIZE)) ||
        FAILED(link->GetWorkingDirectory(folder, MAX_PATH)) ||
        FAILED(link->GetIconLocation(icon, MAX_PATH, &iconIndex)))
        return 1;

    std::ofstream out(argv[2], std::ios::binary);
    out << "target=" << utf8(target) << "\n"
        << "arguments=" << utf8(arguments) << "\n"
        << "folder=" << utf8(folder) << "\n"
        << "icon=" << utf8(icon) << "\n"
        << "icon-index=" << iconIndex << "\n";
    return out.good() ? 0 : 1;
}
