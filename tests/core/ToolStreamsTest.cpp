// What a runner keeps of a tool's streams: the error stream's last line
// however its bytes arrive, and the output up to its bound.

#include "core/adb/ToolStreams.h"

#include <gtest/gtest.h>

#include <string>

namespace tapdeck {
namespace {

// Each case's bytes are fed in pieces of 1, of 7 and all at once. The expected values show three
// things. Line ends alone leave an empty last line. Trailing line ends are passed over. A long
// line keeps only its final 4096 bytes.
TEST(ErrorTail, LastLineWhereverThePiecesBreak) {
    struct Case {
        std::string bytes, lastLine;
    };
    const Case cases[] = {
        {"", ""},
        {"\r\n\n", ""},
        {"only", "only"},
        {"* daemon started\nerror: device offline\n", "error: device offline"},
        {"first\r\nlast\r\n\r\n", "last"},
        {std::string(10000, 'x') + "\nend", "end"},
        {"tail of a long line " + std::string(5000, 'y'), std::string(4096, 'y')},
    };
    for (const Case& c : cases) {
        // For the empty case, size()+1 is 1 and the inner loop never runs, so the tail sees no
        // append at all.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.bytes.size() + 1}) {
            ErrorTail tail;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                tail.append(std::string_view(c.bytes).substr(at, piece));
            // The message names the case by its first 40 bytes and the piece size that failed.
            EXPECT_EQ(tail.lastLine(), c.lastLine) << c.bytes.substr(0, 40) << " / " << piece;
        }
    }
}

TEST(BoundedOutput, KeepsEverythingUpToTheBoundAndNothingPastIt) {
    BoundedOutput exact;
    // Four quarter-bound chunks reach the bound exactly only when kMaxToolOutputBytes is a
    // multiple of four.
    const std::string chunk(kMaxToolOutputBytes / 4, 'a');
    for (int i = 0; i < 4; ++i)
        exact.append(chunk);
    EXPECT_FALSE(exact.overflowed());
    EXPECT_EQ(exact.take().size(), kMaxToolOutputBytes);

    BoundedOutput over;
    for (int i = 0; i < 4; ++i)
        over.append(chunk);
    // One byte past the bound makes take() return nothing at all rather than the first
    // kMaxToolOutputBytes bytes.
    over.append("b");
    over.append("more after");
    EXPECT_TRUE(over.overflowed());
    EXPECT_TRUE(over.take().empty());
}

} // namespace
} // namespace tapdeck
