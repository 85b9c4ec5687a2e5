// The program's own files on Windows: result.txt replaced whole or not at
// all, never through what stood under its name, with nothing left beside it;
// a capture's file made anew, read and moved by others while it is written.

#include "platform/win32/FileStoreWin32.h"
#include "fixtures/TestFolder.h"
#include "platform/win32/KernelHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

namespace tapdeck::win32::test {
namespace {

// Bytes whose every position differs from its neighbours', so a piece lost,
// doubled or moved shows.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; ++at)
        bytes[at] = static_cast<char>((at * 131 + at / 251) % 256);
    return bytes;
}

// As the preview opens a capture: sharing everything.
KernelHandle openAsPreview(const wchar_t* name) {
    return KernelHandle(CreateFileW(name, GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A capture's part file: made anew, its writes arriving whole and in order,
// while the preview holds it open and the capture renames it, before the
// writer is done and right after; or removes it.
TEST(FileStoreWin32, NewFileTakesEveryWriteWholeWhileOthersReadAndMoveIt) {
    const fixtures::TestFolder folder;
    FileStoreWin32 files;
    const std::string large = patterned((1u << 20) + 4099);
    folder.write("screen.png", "an earlier capture");
    auto part = files.createNew(u"screen.png.part");
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->write("\x89PNG"));
    EXPECT_TRUE(part->write(""));
    EXPECT_TRUE(part->write(large));

    const KernelHandle preview = openAsPreview(L"screen.png.part");
    ASSERT_TRUE(preview) << "the preview cannot open it: " << GetLastError();
    EXPECT_EQ(files.read(u"screen.png.part", 2u << 20), "\x89PNG" + large);
    ASSERT_TRUE(files.rename(u"screen.png.part", u"screen.png")) << "renamed while written";
    EXPECT_TRUE(part->write("IEND"));
    part.reset();
    EXPECT_EQ(readFile("screen.png"), "\x89PNG" + large + "IEND");
    EXPECT_TRUE(files.rename(u"screen.png", u"shown.png")) << "renamed while the preview holds it";
    EXPECT_EQ(readFile("shown.png"), "\x89PNG" + large + "IEND");
    EXPECT_EQ(entries(), std::vector<std::string>{"shown.png"});

    {
        const auto removed = files.createNew(u"screen.png.part");
        ASSERT_NE(removed, nullptr);
        EXPECT_TRUE(removed->write("\x89PNG"));
        EXPECT_TRUE(files.remove(u"screen.png.part")) << "removed while written";
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"shown.png"});
}

// Whatever stands under the name stays as it was.
TEST(FileStoreWin32, NewFileIsRefusedWhereAnythingStands) {
    struct Case {
        const char* name;
        const char16_t* file;
        std::function<void(const fixtures::TestFolder&)> arrange;
    };
    const Case cases[] = {
        {"a file", u"screen.png",
         [](const fixtures::TestFolder& folder) { folder.write("screen.png", "old"); }},
        {"a folder", u"screen.png",
         [](const fixtures::TestFolder&) { fs::create_directories("screen.png/inside"); }},
        {"a folder that is not there", u"missing\\screen.png", [](const fixtures::TestFolder&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixtures::TestFolder folder;
        c.arrange(folder);
        const std::vector<std::string> before = entries();
        const bool wasFolder = fs::is_directory("screen.png");

        EXPECT_EQ(FileStoreWin32().createNew(c.file), nullptr);

        EXPECT_EQ(entries(), before);
        EXPECT_EQ(fs::is_directory("screen.png"), wasFolder);
        if (!wasFolder && fs::exists("screen.png")) {
            EXPECT_EQ(readFile("screen.png"), "old");
        }
    }
}

} // namespace
} // namespace tapdeck::win32::test
