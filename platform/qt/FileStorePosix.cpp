#include "platform/qt/FileStorePosix.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace tapdeck::qt {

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

} // namespace tapdeck::qt
