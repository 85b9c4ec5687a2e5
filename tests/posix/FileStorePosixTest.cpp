// The program's own files on Linux: result.txt replaced whole or not at all,
// never through what stood under its name (a link, a FIFO), with nothing
// left beside it.

#include "platform/posix/FileStorePosix.h"
#include "fixtures/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using tapdeck::fixtures::TestFolder;
using tapdeck::posix::FileStorePosix;

// The folder's entries by name, in order.
std::vector<std::string> entries(const TestFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileStorePosixTest, ReplacesTheNameNeverWhatStoodThere) {
    struct Case {
        const char* name;
        std::function<bool(const TestFolder&)> arrange;
    };
    const Case cases[] = {
        {"nothing there", [](const TestFolder&) { return true; }},
        {"a longer older file",
         [](const TestFolder& folder) {
             folder.write("result.txt", std::string(4096, 'o'));
             return true;
         }},
        {"a link to a file elsewhere",
         [](const TestFolder& folder) {
             folder.write("elsewhere", "keep");
             return ::symlink("elsewhere", "result.txt") == 0;
         }},
        {"a hard link to a file elsewhere",
         [](const TestFolder& folder) {
             folder.write("elsewhere", "keep");
             return ::link("elsewhere", "result.txt") == 0;
         }},
        {"a FIFO no one reads",
         [](const TestFolder&) { return ::mkfifo("result.txt", 0600) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        ASSERT_TRUE(c.arrange(folder));
        const bool hadElsewhere = folder.exists("elsewhere");

        EXPECT_TRUE(FileStorePosix().replace(u"result.txt", "List of devices attached\n"));

        struct stat info {};
        ASSERT_EQ(::lstat("result.txt", &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(folder.read("result.txt"), "List of devices attached\n");
        if (hadElsewhere) {
            EXPECT_EQ(folder.read("elsewhere"), "keep");
        }
        std::vector<std::string> expected{"result.txt"};
        if (hadElsewhere)
            expected.insert(expected.begin(), "elsewhere");
        EXPECT_EQ(entries(folder), expected);
    }
}

// A folder in the way, or a write that fails part-way (a full disk, here a
// file size limit), leaves what was there and nothing beside it.
TEST(FileStorePosixTest, FailureLeavesTheOldFileAndNoPartOfTheNew) {
    {
        const TestFolder folder;
        ASSERT_TRUE(std::filesystem::create_directories("result.txt/inside"));
        EXPECT_FALSE(FileStorePosix().replace(u"result.txt", "listing"));
        EXPECT_TRUE(std::filesystem::is_directory("result.txt/inside"));
        EXPECT_EQ(entries(folder), std::vector<std::string>{"result.txt"});
    }
    {
        const TestFolder folder;
        folder.write("result.txt", "old");
        struct rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = previous;
        small.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

        const bool replaced = FileStorePosix().replace(u"result.txt", std::string(4096, 'x'));

        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
        EXPECT_FALSE(replaced);
        EXPECT_EQ(folder.read("result.txt"), "old");
        EXPECT_EQ(entries(folder), std::vector<std::string>{"result.txt"});
    }
}

} // namespace

// What the capture reads, renames and removes: only regular files, never
// through a link, and a pipe under the name never holds the reader.
TEST(FileStorePosixTest, CaptureFilesAreOnlyRegularFilesAndNeverBlock) {
    const TestFolder folder;
    FileStorePosix files;
    folder.write("plain", "bytes");
    folder.write("elsewhere", "keep");
    std::filesystem::create_symlink("elsewhere", folder.path() / "link");
    std::filesystem::create_directory(folder.path() / "folder");
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);

    using tapdeck::FileKind;
    EXPECT_EQ(files.kind(u"plain"), FileKind::Regular);
    EXPECT_EQ(files.kind(u"missing"), FileKind::Missing);
    for (const char16_t* other : {u"link", u"folder", u"pipe"}) {
        SCOPED_TRACE(tapdeck::encodeUtf8Lossy(other));
        EXPECT_EQ(files.kind(other), FileKind::Other);
        EXPECT_EQ(files.read(other, 100), std::nullopt);
        EXPECT_FALSE(files.remove(other));
        EXPECT_FALSE(files.rename(other, u"renamed"));
    }
    EXPECT_EQ(files.read(u"plain", 5), "bytes");
    EXPECT_EQ(files.read(u"plain", 4), std::nullopt) << "longer than allowed";
    EXPECT_EQ(files.read(u"missing", 5), std::nullopt);

    EXPECT_TRUE(files.rename(u"plain", u"link"));
    EXPECT_EQ(folder.read("link"), "bytes");
    EXPECT_EQ(folder.read("elsewhere"), "keep") << "the link is replaced, not written through";
    EXPECT_TRUE(files.remove(u"link"));
    EXPECT_TRUE(files.remove(u"link")) << "nothing left is as good as removed";
    EXPECT_FALSE(folder.exists("link"));
}
