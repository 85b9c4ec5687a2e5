// As root the browser engine would end the program unless its sandbox is
// off; then the panes show a note in their place and the rest works.

#include "platform/qt/BrowserEngine.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/Strings.h"
#include "fixtures/Fakes.h"
#include "platform/qt/NotePaneQt.h"
#include "support/WiredWindow.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(BrowserEngineTest, StartsAsRootOnlyWithTheSandboxTurnedOffByTheUser) {
    struct Case {
        bool root;
        const char* disableSandbox;
        const char* chromiumFlags;
        bool mayStart;
    };
    const Case cases[] = {
        {false, nullptr, nullptr, true},
        {true, nullptr, nullptr, false},
        {true, "1", nullptr, true},
        {true, "", nullptr, false},
        {true, nullptr, "--no-sandbox", true},
        {true, nullptr, "--lang=ko --no-sandbox", true},
        {true, nullptr, "--lang=ko", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tapdeck::qt::browserEngineMayStart(c.root, c.disableSandbox, c.chromiumFlags),
                  c.mayStart)
            << c.root << " " << (c.disableSandbox ? c.disableSandbox : "(unset)") << " "
            << (c.chromiumFlags ? c.chromiumFlags : "(unset)");
    }
}

// The window built with note panes: both show the note, are the banner
// panes the core navigates, and the list works as ever.
TEST(BrowserEngineTest, NotePanesStandInTheBannersPlaces) {
    tapdeck::fakes::EventLog log;
    tapdeck::fakes::FakeToolRunner runner = tapdeck::fakes::adbLikeRunner(log);
    testsupport::WiredWindow wired(runner, [](QWidget* parent) -> QWidget* {
        return new tapdeck::qt::NotePaneQt(tapdeck::strings::kBannersOffAsRoot, parent);
    });
    for (const int id : {tapdeck::kUpperBannerId, tapdeck::kLowerBannerId}) {
        auto* note = qobject_cast<QLabel*>(wired.window.control(id));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(),
                  QStringLiteral("관리자(root)로 실행하면 배너를 보여 주지 않습니다."));
    }
    EXPECT_NE(dynamic_cast<tapdeck::qt::NotePaneQt*>(&wired.window.upperBanner()), nullptr);
    wired.window.upperBanner().navigate(u"http://127.0.0.1:9/banner_select_ar1.php");

    wired.clickButton(tapdeck::kIdOk);
    EXPECT_EQ(wired.shownDevices(), QStringList{QStringLiteral("emulator-5554")});
}

} // namespace
