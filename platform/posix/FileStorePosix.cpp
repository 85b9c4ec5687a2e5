#include "platform/posix/FileStorePosix.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tapdeck::posix {

namespace {

// A new file beside name: O_EXCL makes it ours (a link or anything else
// already under the chosen name fails the open, which then tries another).
int createBeside(const std::string& name, std::string& made) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        made = name + '.' + std::to_string(random()) + ".new";
        const int fd = ::open(
            made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Once a write has failed part-way, nothing more is appended: what follows
// would land after a gap.
class NewFilePosix final : public NewFile {
public:
    explicit NewFilePosix(int fd) : m_fd(fd) {}
    ~NewFilePosix() override { ::close(m_fd); }
    NewFilePosix(const NewFilePosix&) = delete;
    NewFilePosix& operator=(const NewFilePosix&) = delete;

    bool write(std::string_view bytes) override {
        m_failed = m_failed || !writeAll(m_fd, bytes);
        return !m_failed;
    }

private:
    int m_fd;
    bool m_failed = false;
};

} // namespace

bool FileStorePosix::replace(TextView name, std::string_view bytes) {
    const std::string target = encodeUtf8Lossy(name);
    std::string made;
    const int fd = createBeside(target, made);
    if (fd < 0)
        return false;
    // close reports a write that the file system only found out about late
    // (a full disk on some file systems).
    const bool written = writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(made.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(made.c_str());
    return false;
}

FileKind FileStorePosix::kind(TextView name) const {
    struct stat status {};
    if (::lstat(encodeUtf8Lossy(name).c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Other;
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
}

std::optional<std::string> FileStorePosix::read(TextView name, std::size_t maxBytes) const {
    // O_NONBLOCK: a pipe under the name must not hold the window thread; the
    // descriptor is then checked to be a regular file before reading.
    const int fd = ::open(encodeUtf8Lossy(name).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) <= maxBytes) {
        std::string content(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < content.size()) {
            const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed = got < 0;
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        // A file that shrank meanwhile is taken as far as it went.
        content.resize(done);
        if (!failed)
            bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

bool FileStorePosix::rename(TextView from, TextView to) {
    return kind(from) == FileKind::Regular &&
           ::rename(encodeUtf8Lossy(from).c_str(), encodeUtf8Lossy(to).c_str()) == 0;
}

bool FileStorePosix::remove(TextView name) {
    switch (kind(name)) {
    case FileKind::Missing:
        return true;
    case FileKind::Regular:
        return ::unlink(encodeUtf8Lossy(name).c_str()) == 0 || errno == ENOENT;
    case FileKind::Other:
        break;
    }
    return false;
}

std::unique_ptr<NewFile> FileStorePosix::createNew(TextView name) {
    // O_EXCL with O_NOFOLLOW: whatever stands under the name, a link that
    // leads nowhere included, fails the open instead of being written through.
    const int fd = ::open(encodeUtf8Lossy(name).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return nullptr;
    return std::make_unique<NewFilePosix>(fd);
}

} // namespace tapdeck::posix
