// The program's own files on Linux: result.txt replaced whole or not at all,
// never through what stood under its name (a link, a FIFO), with nothing
// left beside it.

#include "platform/qt/FileStorePosix.h"
#include "support/AdbTestFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tapdeck::qt::FileStorePosix;

QStringList entries(const AdbTestFolder& folder) {
    return QDir(folder.path())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

TEST(FileStorePosixTest, ReplacesTheNameNeverWhatStoodThere) {
    struct Case {
        const char* name;
        std::function<bool(const AdbTestFolder&)> arrange;
    };
    const Case cases[] = {
        {"nothing there", [](const AdbTestFolder&) { return true; }},
        {"a longer older file",
         [](const AdbTestFolder& folder) {
             folder.writeFile(QStringLiteral("result.txt"), QByteArray(4096, 'o'));
             return true;
         }},
        {"a link to a file elsewhere",
         [](const AdbTestFolder& folder) {
             folder.writeFile(QStringLiteral("elsewhere"), "keep");
             return ::symlink("elsewhere", "result.txt") == 0;
         }},
        {"a hard link to a file elsewhere",
         [](const AdbTestFolder& folder) {
             folder.writeFile(QStringLiteral("elsewhere"), "keep");
             return ::link("elsewhere", "result.txt") == 0;
         }},
        {"a FIFO no one reads",
         [](const AdbTestFolder&) { return ::mkfifo("result.txt", 0600) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AdbTestFolder folder;
        ASSERT_TRUE(c.arrange(folder));
        const bool hadElsewhere = folder.exists(QStringLiteral("elsewhere"));

        EXPECT_TRUE(FileStorePosix().replace(u"result.txt", "List of devices attached\n"));

        struct stat info {};
        ASSERT_EQ(::lstat("result.txt", &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(folder.readFile(QStringLiteral("result.txt")), "List of devices attached\n");
        if (hadElsewhere) {
            EXPECT_EQ(folder.readFile(QStringLiteral("elsewhere")), "keep");
        }
        QStringList expected{QStringLiteral("result.txt")};
        if (hadElsewhere)
            expected.prepend(QStringLiteral("elsewhere"));
        EXPECT_EQ(entries(folder), expected);
    }
}

// A folder in the way, or a write that fails part-way (a full disk, here a
// file size limit), leaves what was there and nothing beside it.
TEST(FileStorePosixTest, FailureLeavesTheOldFileAndNoPartOfTheNew) {
    {
        const AdbTestFolder folder;
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("result.txt/inside")));
        EXPECT_FALSE(FileStorePosix().replace(u"result.txt", "listing"));
        EXPECT_TRUE(QDir(QStringLiteral("result.txt/inside")).exists());
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("result.txt")});
    }
    {
        const AdbTestFolder folder;
        folder.writeFile(QStringLiteral("result.txt"), "old");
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
        EXPECT_EQ(folder.readFile(QStringLiteral("result.txt")), "old");
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("result.txt")});
    }
}

} // namespace
