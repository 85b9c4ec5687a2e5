// A stand-in tool for the Windows runner's tests, copied in as adb.exe. It
// records how it was called and answers as the test tells it:
//   argv.txt        its arguments as the C run time split them (program name
//                   first), UTF-8, each ended by a NUL byte
//   argv-shell.txt  the same as CommandLineToArgvW splits the command line
//   standard output its arguments after the program name, one a line, all
//                   of it TAPDECK_ECHO_REPEAT times (once without it)
//   standard error  TAPDECK_ECHO_NOISE bytes of filler lines, then the text
//                   of TAPDECK_ECHO_STDERR
//   exit code       TAPDECK_ECHO_EXIT (0 without it)
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

std::wstring environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

bool writeAll(HANDLE handle, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, nullptr))
            return false;
        done += written;
    }
    return true;
}

bool writeFile(const wchar_t* name, const std::string& bytes) {
    const HANDLE file =
        CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool written = writeAll(file, bytes);
    CloseHandle(file);
    return written;
}

std::string records(int count, wchar_t** arguments) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += utf8(arguments[i]);
        bytes += '\0';
    }
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    int shellCount = 0;
    wchar_t** const shellSplit = CommandLineToArgvW(GetCommandLineW(), &shellCount);
    if (!writeFile(L"argv.txt", records(argc, argv)) || !shellSplit ||
        !writeFile(L"argv-shell.txt", records(shellCount, shellSplit)))
        return 120;
    LocalFree(shellSplit);

    std::string once;
    for (int i = 1; i < argc; ++i)
        once += utf8(argv[i]) + "\n";
    const long repeat =
        std::max(1L, std::wcstol(environment(L"TAPDECK_ECHO_REPEAT").c_str(), nullptr, 10));
    std::string out;
    for (long i = 0; i < repeat; ++i)
        out += once;
    writeAll(GetStdHandle(STD_OUTPUT_HANDLE), out);

    std::string err;
    const long noise = std::wcstol(environment(L"TAPDECK_ECHO_NOISE").c_str(), nullptr, 10);
    while (static_cast<long>(err.size()) < noise)
        err += "filler line that no one reads\n";
    err += utf8(environment(L"TAPDECK_ECHO_STDERR").c_str());
    writeAll(GetStdHandle(STD_ERROR_HANDLE), err);

    return static_cast<int>(std::wcstol(environment(L"TAPDECK_ECHO_EXIT").c_str(), nullptr, 10));
}
