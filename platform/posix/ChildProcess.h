#pragma once
// The one way the Linux backend starts a program (adb for a run, xclip to
// keep the clipboard): vfork and execve, no shell, no search. A start that
// fails is told by the child itself, which sends the exec's error number up a
// pipe that closes on exec: an empty pipe means the program runs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tapdeck::posix {

// A descriptor that closes when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1);

private:
    int m_fd;
};

enum class ChildLife {
    // In a process group of its own, which a stop ends whole, and killed
    // should the program end first: a tool a handler started never outlives
    // the program.
    EndsWithProgram,
    // In a session of its own, cut off from the program's terminal, to go on
    // after the program has ended.
    OutlivesProgram,
};

struct ChildStart {
    std::filesystem::path program;      // started as it is, never searched for
    std::vector<std::string> arguments; // the name it is called by first
    // The child's standard streams; -1 leaves it the program's own. Nothing
    // else the program holds open reaches it.
    int input = -1;
    int output = -1;
    int error = -1;
    ChildLife life = ChildLife::EndsWithProgram;
};

struct StartedChild {
    pid_t pid = -1;
    // The error number of a start that failed (the exec's own, as a rule).
    int startError = 0;
    [[nodiscard]] bool started() const { return pid > 0; }
};

// Starts the child with every signal at its default and none blocked, as
// from a shell (an ignored SIGPIPE would make it write on into a closed
// pipe), in the program's environment. The caller reaps a started child.
[[nodiscard]] StartedChild startChild(const ChildStart& start);

// A regular file that this process may execute (through links).
[[nodiscard]] bool isRunnableFile(const std::filesystem::path& path);

// The first runnable file of that name in PATH's folders, as a shell finds a
// command.
[[nodiscard]] std::optional<std::filesystem::path> findOnPath(std::string_view name);

} // namespace tapdeck::posix
