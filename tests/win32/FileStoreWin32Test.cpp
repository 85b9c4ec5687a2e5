// The program's own files on Windows: result.txt replaced whole or not at
// all, never through what stood under its name, with nothing left beside it.

#include "platform/win32/FileStoreWin32.h"
#include "fixtures/TestFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tapdeck::win32::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(FileStoreWin32, ReplacesTheFileWholeOrLeavesItAsItWas) {
    {
        const fixtures::TestFolder folder;
        EXPECT_TRUE(FileStoreWin32().replace(u"result.txt", "new listing\n"));
        EXPECT_EQ(readFile("result.txt"), "new listing\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"result.txt"});
    }
    {
        const fixtures::TestFolder folder;
        std::ofstream("result.txt", std::ios::binary) << "an older and much longer listing\n";
        EXPECT_TRUE(FileStoreWin32().replace(u"result.txt", "short\n"));
        EXPECT_EQ(readFile("result.txt"), "short\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"result.txt"});
    }
    {
        const fixtures::TestFolder folder;
        fs::create_directories("result.txt/inside");
        EXPECT_FALSE(FileStoreWin32().replace(u"result.txt", "listing"));
        EXPECT_TRUE(fs::is_directory("result.txt/inside"));
        EXPECT_EQ(entries(), std::vector<std::string>{"result.txt"});
    }
    {
        // Held open by another program that lets no one replace it.
        const fixtures::TestFolder folder;
        std::ofstream("result.txt", std::ios::binary) << "old";
        const HANDLE held =
            CreateFileW(L"result.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(FileStoreWin32().replace(u"result.txt", "listing"));
        CloseHandle(held);
        EXPECT_EQ(readFile("result.txt"), "old");
        EXPECT_EQ(entries(), std::vector<std::string>{"result.txt"});
    }
}

} // namespace
} // namespace tapdeck::win32::test

namespace tapdeck::win32::test {
namespace {

// What the capture reads, renames and removes: only regular files; a file
// that its writer still holds open is read all the same.
TEST(FileStoreWin32, CaptureFilesAreOnlyRegularFiles) {
    const fixtures::TestFolder folder;
    FileStoreWin32 files;
    folder.write("plain", "bytes");
    fs::create_directory("folder");
    EXPECT_EQ(files.kind(u"plain"), FileKind::Regular);
    EXPECT_EQ(files.kind(u"missing"), FileKind::Missing);
    EXPECT_EQ(files.kind(u"folder"), FileKind::Other);
    EXPECT_EQ(files.read(u"folder", 100), std::nullopt);
    EXPECT_FALSE(files.remove(u"folder"));
    EXPECT_FALSE(files.rename(u"folder", u"renamed"));

    {
        // Held open for writing, as adb's output file may still be.
        const HANDLE writer = CreateFileW(L"plain", GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(files.read(u"plain", 5), "bytes");
        EXPECT_EQ(files.read(u"plain", 4), std::nullopt) << "longer than allowed";
        CloseHandle(writer);
    }
    folder.write("earlier", "old");
    EXPECT_TRUE(files.rename(u"plain", u"earlier"));
    EXPECT_EQ(readFile("earlier"), "bytes");
    EXPECT_TRUE(files.remove(u"earlier"));
    EXPECT_TRUE(files.remove(u"earlier"));
    EXPECT_FALSE(fs::exists("earlier"));
}

} // namespace
} // namespace tapdeck::win32::test
