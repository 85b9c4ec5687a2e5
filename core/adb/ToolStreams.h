#pragma once
// What a runner keeps of a tool's two streams while it runs: the last bytes
// of its error stream, for its last line, and its standard output up to
// kMaxToolOutputBytes. Both runners feed them as the pipes are read.

#include <cstddef>
#include <string>
#include <string_view>

namespace tapdeck {

// The most of a tool's standard output that a run hands back: far beyond any
// real listing (a million instances take some 30 MB), and small enough that
// output that never ends cannot eat the machine.
inline constexpr std::size_t kMaxToolOutputBytes = std::size_t{256} << 20;

class ErrorTail {
public:
    void append(std::string_view bytes);
    // The last non-empty line, without its line end.
    [[nodiscard]] std::string lastLine() const;
    [[nodiscard]] bool empty() const { return m_tail.empty(); }
    [[nodiscard]] const std::string& text() const { return m_tail; }

private:
    std::string m_tail;
};

class BoundedOutput {
public:
    // Past the bound, what was kept is let go and the rest is dropped.
    void append(std::string_view bytes);
    [[nodiscard]] bool overflowed() const { return m_overflowed; }
    [[nodiscard]] std::string take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
    bool m_overflowed = false;
};

} // namespace tapdeck
