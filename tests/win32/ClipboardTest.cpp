// The serial's way onto the desktop's clipboard: what another program reads
// back, and the refusals that the core turns into messages.

#include "platform/win32/ClipboardWin32.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tapdeck::win32 {
namespace {

// A window of its own to own the clipboard, as the main dialog does.
class OwnerWindow {
public:
    OwnerWindow()
        : m_window(CreateWindowExW(0, L"Static", L"owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   nullptr, nullptr)) {}
    ~OwnerWindow() { DestroyWindow(m_window); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    [[nodiscard]] HWND window() const { return m_window; }

private:
    HWND m_window;
};

// What a program reading the clipboard gets: the CF_TEXT block, whole.
std::string readTextBlock() {
    std::string block;
    if (!OpenClipboard(nullptr))
        return "(clipboard not opened)";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const auto* bytes = static_cast<const char*>(GlobalLock(data))) {
            block.assign(bytes, GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return block;
}

bool copy(ClipboardWin32& clipboard, const std::string& block) {
    if (!clipboard.open())
        return false;
    clipboard.empty();
    const bool accepted = clipboard.setText(block);
    clipboard.close();
    return accepted;
}

TEST(ClipboardTest, AnotherProgramReadsTheWholeBlockAsTextFromTheOwnersClipboard) {
    const OwnerWindow owner;
    ClipboardWin32 clipboard([&] { return owner.window(); });
    // A serial of 14 characters: 14 text bytes and 16 zero bytes.
    const std::string block = std::string("emulator-5554x") + std::string(16, '\0');
    ASSERT_TRUE(copy(clipboard, block));
    const std::string read = readTextBlock();
    ASSERT_GE(read.size(), block.size());
    EXPECT_EQ(read.substr(0, block.size()), block);
    EXPECT_EQ(GetClipboardOwner(), owner.window());
}

TEST(ClipboardTest, CopyReplacesContentInEveryFormat) {
    const OwnerWindow owner;
    const UINT otherFormat = RegisterClipboardFormatW(L"Tapdeck test format");
    ASSERT_TRUE(OpenClipboard(owner.window()));
    EmptyClipboard();
    HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_TRUE(SetClipboardData(otherFormat, other));
    CloseClipboard();
    ASSERT_TRUE(IsClipboardFormatAvailable(otherFormat));

    ClipboardWin32 clipboard([&] { return owner.window(); });
    ASSERT_TRUE(copy(clipboard, std::string("abc") + std::string(5, '\0')));
    EXPECT_FALSE(IsClipboardFormatAvailable(otherFormat));
    EXPECT_EQ(readTextBlock().substr(0, 4), std::string("abc\0", 4));
}

TEST(ClipboardTest, ClipboardHeldElsewhereCannotBeOpenedAndKeepsItsContent) {
    const OwnerWindow owner;
    ClipboardWin32 clipboard([&] { return owner.window(); });
    ASSERT_TRUE(copy(clipboard, std::string("before") + std::string(8, '\0')));

    // Another thread's window holds the clipboard open while this one tries.
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        const OwnerWindow otherOwner;
        if (OpenClipboard(otherOwner.window())) {
            SetEvent(holding);
            WaitForSingleObject(release, 10000);
            CloseClipboard();
        }
        SetEvent(holding);
    });
    WaitForSingleObject(holding, 10000);
    EXPECT_FALSE(clipboard.open());
    SetEvent(release);
    other.join();
    CloseHandle(holding);
    CloseHandle(release);

    EXPECT_EQ(readTextBlock().substr(0, 6), "before");
}

TEST(ClipboardTest, BlockIsRefusedWhenTheClipboardIsNotOpen) {
    const OwnerWindow owner;
    ClipboardWin32 clipboard([&] { return owner.window(); });
    EXPECT_FALSE(clipboard.setText(std::string("x") + std::string(3, '\0')));
}

} // namespace
} // namespace tapdeck::win32
