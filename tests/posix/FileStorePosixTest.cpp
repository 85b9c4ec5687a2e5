// The program's own files on Linux: result.txt replaced whole or not at all,
// never through what stood under its name (a link, a FIFO), with nothing
// left beside it; a capture's file made anew, never through what stands
// under its name either.

#include "platform/posix/FileStorePosix.h"
#include "fixtures/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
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

namespace {

// Bytes whose every position differs from its neighbours', so a piece lost,
// doubled or moved shows.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; ++at)
        bytes[at] = static_cast<char>((at * 131 + at / 251) % 256);
    return bytes;
}

// A capture's part file: made anew, its writes arriving whole and in order,
// read, renamed and removed by others while it is still being written.
TEST(FileStorePosixTest, NewFileTakesEveryWriteWholeWhileOthersMoveIt) {
    const TestFolder folder;
    FileStorePosix files;
    const std::string large = patterned((1u << 20) + 4099);
    {
        const auto part = files.createNew(u"screen.png.part");
        ASSERT_NE(part, nullptr);
        struct stat info {};
        ASSERT_EQ(::lstat("screen.png.part", &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);

        EXPECT_TRUE(part->write("\x89PNG"));
        EXPECT_TRUE(part->write(""));
        EXPECT_TRUE(part->write(large));
        EXPECT_EQ(folder.read("screen.png.part"), "\x89PNG" + large) << "readable while written";
        ASSERT_TRUE(files.rename(u"screen.png.part", u"screen.png"));
        EXPECT_TRUE(part->write("IEND"));
    }
    EXPECT_EQ(folder.read("screen.png"), "\x89PNG" + large + "IEND");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"screen.png"});

    const auto removed = files.createNew(u"screen.png.part");
    ASSERT_NE(removed, nullptr);
    EXPECT_TRUE(files.remove(u"screen.png.part"));
    EXPECT_FALSE(folder.exists("screen.png.part"));
}

// Whatever stands under the name stays as it was, and nothing is written
// through a link, not even one that leads nowhere yet.
TEST(FileStorePosixTest, NewFileIsRefusedWhereAnythingStands) {
    struct Case {
        const char* name;
        const char16_t* file;
        std::function<bool(const TestFolder&)> arrange;
    };
    const Case cases[] = {
        {"a file", u"screen.png",
         [](const TestFolder& folder) {
             folder.write("screen.png", "old");
             return true;
         }},
        {"a folder", u"screen.png",
         [](const TestFolder&) { return std::filesystem::create_directory("screen.png"); }},
        {"a link to a file", u"screen.png",
         [](const TestFolder& folder) {
             folder.write("elsewhere", "keep");
             return ::symlink("elsewhere", "screen.png") == 0;
         }},
        {"a link that leads nowhere", u"screen.png",
         [](const TestFolder&) { return ::symlink("elsewhere", "screen.png") == 0; }},
        {"a FIFO no one reads", u"screen.png",
         [](const TestFolder&) { return ::mkfifo("screen.png", 0600) == 0; }},
        {"a folder that is not there", u"missing/screen.png",
         [](const TestFolder&) { return true; }},
    };
    // Everything a write through the name could have changed; a FIFO is not
    // read, as that would wait for a writer.
    struct State {
        std::filesystem::file_type type;
        std::optional<std::string> bytes;
        std::optional<std::string> elsewhere;
        std::vector<std::string> entries;
    };
    const auto state = [](const TestFolder& folder) {
        const auto type = std::filesystem::symlink_status("screen.png").type();
        return State{type,
                     type == std::filesystem::file_type::regular ? folder.read("screen.png")
                                                                 : std::nullopt,
                     folder.read("elsewhere"), entries(folder)};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        ASSERT_TRUE(c.arrange(folder));
        const State before = state(folder);

        EXPECT_EQ(FileStorePosix().createNew(c.file), nullptr);

        const State after = state(folder);
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(after.elsewhere, before.elsewhere) << "written through the link";
        EXPECT_EQ(after.entries, before.entries);
    }
}

// A write that fails part-way (a full disk, here a file size limit) is told,
// and nothing is appended after the gap it leaves.
TEST(FileStorePosixTest, NewFileTakesNothingMoreAfterAFailedWrite) {
    const TestFolder folder;
    const auto part = FileStorePosix().createNew(u"screen.png.part");
    ASSERT_NE(part, nullptr);
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    const bool written = part->write(std::string(4096, 'x'));

    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_FALSE(written);
    EXPECT_FALSE(part->write("tail"));
    const std::optional<std::string> bytes = folder.read("screen.png.part");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find("tail"), std::string::npos);
}

} // namespace
