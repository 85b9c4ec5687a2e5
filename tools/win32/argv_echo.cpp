// A stand-in tool for the Windows runner's tests, copied in as adb.exe. It
// records how it was called, in the current folder, and answers as
// standin.txt beside it tells (key=value lines, see
// tests/fixtures/win32/StandInTool.cpp):
//   argv.txt        its arguments as the C run time split them (program name
//                   first), UTF-8, each ended by a NUL byte
//   argv-shell.txt  the same as CommandLineToArgvW splits the command line
//   parent.pid      the id of the process that started it
//   standard output its arguments after the program name, one a line, all
//                   of it `repeat` times (once without it), then `filler`
//                   zero bytes
//   standard error  `noise` bytes of filler lines, then the bytes that
//                   `stderr` spells in hexadecimal
//   exit code       `exit` (0 without it)
#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

// standin.txt beside the program: what the test asks of this run.
std::map<std::string, std::string> behaviour() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path program(std::wstring(self, length < MAX_PATH ? length : 0));
    std::map<std::string, std::string> values;
    std::ifstream in(program.parent_path() / L"standin.txt");
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

long number(const std::map<std::string, std::string>& values, const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? 0 : std::strtol(found->second.c_str(), nullptr, 10);
}

std::string fromHex(const std::string& digits) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

DWORD parentId() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && parent == 0;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId())
            parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    return parent;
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
    // Copies started at once write the same records: one waits for another
    // to be done with the file (for a few seconds at most).
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 500; ++attempt) {
        file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        Sleep(10);
    }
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
        !writeFile(L"argv-shell.txt", records(shellCount, shellSplit)) ||
        !writeFile(L"parent.pid", std::to_string(parentId())))
        return 120;
    LocalFree(shellSplit);
    const std::map<std::string, std::string> values = behaviour();

    std::string once;
    for (int i = 1; i < argc; ++i)
        once += utf8(argv[i]) + "\n";
    const long repeat = std::max(1L, number(values, "repeat"));
    std::string out;
    for (long i = 0; i < repeat; ++i)
        out += once;
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    writeAll(output, out);
    // In pieces: the filler may be larger than the tool should hold at once.
    const std::string zeros(64 * 1024, '\0');
    for (unsigned long long left =
             std::strtoull(values.count("filler") ? values.at("filler").c_str() : "0", nullptr, 10);
         left > 0;) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<unsigned long long>(left, zeros.size()));
        if (!writeAll(output, zeros.substr(0, piece)))
            break;
        left -= piece;
    }

    std::string err;
    const long noise = number(values, "noise");
    while (static_cast<long>(err.size()) < noise)
        err += "filler line that no one reads\n";
    err += fromHex(values.count("stderr") ? values.at("stderr") : std::string());
    writeAll(GetStdHandle(STD_ERROR_HANDLE), err);

    return static_cast<int>(number(values, "exit"));
}
