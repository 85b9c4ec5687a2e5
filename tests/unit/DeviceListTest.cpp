// The device list as adb's listing fills it, the choice of an entry, and what
// the user is told when there is nothing to act on or result.txt fails.

#include "support/AdbTestFolder.h"
#include "support/FakeClipboard.h"
#include "support/ModalBoxWatcher.h"
#include "support/QtPrinters.h"

#include "platform/Application.h"
#include "res/Resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

// Gives each test a fresh AdbTestFolder with the fake adb installed; the ASSERT in SetUp stops the
// test before installFakeAdb if the folder could not be made.
class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_folder.installFakeAdb();
    }

    AdbTestFolder m_folder;
};

// One listing scenario: a name for the trace, the raw bytes the fake adb writes as its listing,
// and the entries the list must then hold, in order.
struct ListingCase {
    const char* name;
    QByteArray listing;
    QStringList entries;
};

TEST_F(DeviceListTest, ListingGivesOneEntryPerLineInStateDevice) {
    // sizeof minus 1 drops the literal's own closing NUL, and the (pointer, length) constructor
    // keeps the inner NULs that a plain char pointer would stop at; "a\0b" survives as three
    // characters, while "c" is dropped because its state field reads "device" followed by a NUL.
    static constexpr char kWithNuls[] = "a\0b\tdevice\nc\tdevice\0\nd\tdevice\n";
    // A 1 MB serial (1 << 20 bytes) shows that line length is not capped and that reading carries
    // on to the next line.
    const QByteArray longSerial(1 << 20, 'x');
    // Taken together, the cases require the second field to equal "device" exactly, with no case
    // folding and no trailing blank: a third field is ignored, duplicates stay, CRLF loses its CR,
    // a lone CR stays part of the state, and each invalid UTF-8 byte becomes U+FFFD.
    const ListingCase cases[] = {
        {"heading, two devices, empty last line",
         "List of devices attached\nemulator-5554\tdevice\n127.0.0.1:5555\tdevice\n\n",
         {"emulator-5554", "127.0.0.1:5555"}},
        {"empty file", "", {}},
        {"other states, letter case, trailing blank",
         "a\toffline\nb\tDevice\nc\tDEVICE\nd\tdevice \ne\tunauthorized\nf\tdevice\n",
         {"f"}},
        {"three fields", "emulator-5554\tdevice\tproduct:sdk model:x\n", {"emulator-5554"}},
        {"empty first field", "\tdevice\n", {""}},
        {"serial listed twice", "a\tdevice\nb\tdevice\na\tdevice\n", {"a", "b", "a"}},
        {"CRLF line ends", "a\tdevice\r\nb\tdevice\r\n", {"a", "b"}},
        {"no final LF", "a\tdevice\nb\tdevice", {"a", "b"}},
        {"CR without LF stays in the line", "a\tdevice\r", {}},
        {"1 MB line",
         longSerial + "\tdevice\nafter\tdevice\n",
         {QString::fromLatin1(longSerial), "after"}},
        {"Korean in UTF-8", "갤럭시-5554\tdevice\n", {QStringLiteral("갤럭시-5554")}},
        {"invalid UTF-8",
         "\xff\xfe"
         "ab\tdevice\n",
         {QStringLiteral("\uFFFD\uFFFDab")}},
        {"UTF-8 sequence cut off by the TAB",
         "a\xea\xb0\tdevice\n",
         {QStringLiteral("a\uFFFD\uFFFD")}},
        {"NUL bytes",
         QByteArray(kWithNuls, sizeof kWithNuls - 1),
         {QString::fromUtf16(u"a\0b", 3), "d"}},
    };
    // One dialog serves every case, so each refresh must replace the list; the empty-file case
    // that follows the two-device case checks exactly that.
    const auto dlg = createDialog();
    const ModalBoxWatcher boxes;
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_folder.setListing(c.listing);
        dlg->OnRefreshList();
        EXPECT_EQ(listEntries(*dlg), c.entries);
    }
    // Pending events are run first, so a box that is queued rather than shown at once is still
    // counted before the check that none appeared.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.boxes().empty());
}

// An entry that is empty text is as good as no choice.
TEST_F(DeviceListTest, NothingChosenMeansEveryActionSaysSoAndStartsNothing) {
    // Row 0 is an entry with an empty serial and row 1 a real one, so both the empty choice and a
    // real choice can be set up.
    m_folder.setListing("\tdevice\nemulator-5554\tdevice\n");
    auto clipboard = std::make_shared<FakeClipboard>();
    TapdeckDlgOptions options = offlineDialogOptions();
    options.clipboard = clipboard;
    // The fake clipboard records every call in clipboard->calls, which lets the test prove that
    // copying never touched it.
    const auto dlg = createDialog(options);
    auto* list = qobject_cast<QListWidget*>(dlg->GetDlgItem(IDC_DEVICE_LIST));
    ModalBoxWatcher boxes;

    // The situations run in order on the same dialog, and each leaves no usable choice: nothing
    // chosen yet, a choice dropped by a refresh, or the empty entry.
    const std::pair<const char*, std::function<void()>> situations[] = {
        {"at start", [] {}},
        {"after a refresh",
         [&] {
             dlg->OnRefreshList();
             list->setCurrentRow(1);
             ASSERT_EQ(dlg->serial(), QStringLiteral("emulator-5554"));
             // The second refresh must drop the choice made at row 1; the ASSERT just before it
             // proves that a choice really existed.
             dlg->OnRefreshList();
         }},
        {"empty entry chosen", [&] { list->setCurrentRow(0); }},
    };
    for (const auto& [name, arrange] : situations) {
        SCOPED_TRACE(name);
        arrange();
        // Runs and boxes left over from arrange are cleared, so only the three actions below are
        // counted.
        m_folder.forgetRuns();
        boxes.clear();
        // The command is captured so the test can show that a refused action leaves it unchanged.
        const QString commandBefore = dlg->command();

        dlg->OnTap();
        dlg->OnCapture();
        dlg->OnCopySerial();

        const QString nothing = QStringLiteral("선택된 항목이 없습니다.");
        EXPECT_EQ(boxes.texts(), (std::vector<QString>{nothing, nothing, nothing}));
        EXPECT_TRUE(m_folder.runs().empty());
        EXPECT_EQ(dlg->command(), commandBefore);
        EXPECT_TRUE(clipboard->calls.isEmpty());
    }
    // Asserted first, so front() below is never called on an empty vector.
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().front().title, platform::applicationTitle());
    EXPECT_EQ(boxes.boxes().front().icon, QMessageBox::Warning);
}

// One way of making result.txt fail, and the text and icon of the box it must produce.
struct FileErrorCase {
    const char* name;
    const char* hook;      // run by the fake for the listing
    bool resultIsFolder;   // result.txt is made a folder beforehand
    bool needsPermissions; // only where file permissions bind the test
    const char16_t* text;
    QMessageBox::Icon icon;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const FileErrorCase& c, std::ostream* out) {
    *out << c.name;
}

// Built on DeviceListTest, so each parameter also gets its own folder with the fake adb.
class ListingFileErrorTest : public DeviceListTest,
                             public ::testing::WithParamInterface<FileErrorCase> {};

// result.txt that cannot be read leaves an empty list and a box naming it.
TEST_P(ListingFileErrorTest, IsReportedNamingResultTxt) {
    const FileErrorCase& c = GetParam();
    // The unreadable case depends on file modes, so a probe file set to no permissions decides
    // whether the case can mean anything for this user.
    if (c.needsPermissions) {
        // Some users (root, for one) read files whatever their mode says.
        const QString probe = m_folder.filePath(QStringLiteral("probe"));
        m_folder.writeFile(QStringLiteral("probe"), "x");
        QFile::setPermissions(probe, {});
        QFile file(probe);
        if (file.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "file permissions do not stop this user from reading";
    }
    if (c.resultIsFolder) {
        // A folder named result.txt in the current directory, the place the listing's relative
        // redirect writes to, exists but cannot be read as a file.
        ASSERT_TRUE(QDir::current().mkdir(QStringLiteral("result.txt")));
    }
    m_folder.setListing("emulator-5554\tdevice\n");
    // The hook receives adb's arguments; the test on "$1" limits it to the devices run.
    m_folder.setHook(c.hook);
    const auto dlg = createDialog();
    const ModalBoxWatcher boxes;

    dlg->OnRefreshList();

    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QString::fromUtf16(c.text));
    EXPECT_EQ(boxes.boxes()[0].icon, c.icon);
    // The listing names a device, yet the list and the serial stay empty once the file fails.
    EXPECT_TRUE(listEntries(*dlg).isEmpty());
    EXPECT_TRUE(dlg->serial().isEmpty());
}

// The name generator gives each case its own test name, such as IsReportedNamingResultTxt/missing;
// a read error is Critical, and the other two causes are Warning.
INSTANTIATE_TEST_SUITE_P(
    Causes, ListingFileErrorTest,
    ::testing::Values(
        FileErrorCase{"missing", "[ \"$1\" = devices ] && rm -f result.txt\n", false, false,
                      u"result.txt을(를) 찾을 수 없습니다.", QMessageBox::Warning},
        FileErrorCase{"unreadable", "[ \"$1\" = devices ] && chmod 000 result.txt\n", false, true,
                      u"result.txt 액세스가 거부되었습니다.", QMessageBox::Warning},
        FileErrorCase{"readError", "", true, false,
                      u"result.txt을(를) 읽는 중 오류가 발생했습니다.", QMessageBox::Critical}),
    [](const ::testing::TestParamInfo<FileErrorCase>& info) { return info.param.name; });

} // namespace
