// The main dialog's start-up as the web host sees it: the out-of-date
// warning, then the two banner panes, each told its page once.

#include "app/TapdeckDlg.h"
#include "platform/ControlRegistry.h"
#include "platform/WebView.h"
#include "res/Resource.h"
#include "support/LoopbackHttpServer.h"
#include "support/ModalBoxWatcher.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using testsupport::ClosedPort;
using testsupport::LoopbackHttpServer;
using testsupport::ScriptedReply;

namespace {

const std::string kVersionPath = "/version_tapdeck.php";
const std::string kUpperPath = "/banner_select_ar1.php";
const std::string kLowerPath = "/banner_select_ar2.php";

using EventLog = std::vector<QString>;

// A pane that notes each page it is told, and whether a modal box was up.
class RecordingPane : public platform::WebView {
public:
    RecordingPane(QWidget* parent, std::shared_ptr<EventLog> log)
        : platform::WebView(parent), m_log(std::move(log)) {}

    void navigate(const QUrl& url) override {
        m_log->push_back(
            QStringLiteral("navigate ") + url.toString() +
            (QApplication::activeModalWidget() ? QStringLiteral(" under a box") : QString()));
    }

private:
    std::shared_ptr<EventLog> m_log;
};

void useRecordingPanes(const std::shared_ptr<EventLog>& log) {
    platform::registerControlClass(CWebBrowser2::clsid(), [log](QWidget* parent) -> QWidget* {
        return new RecordingPane(parent, log);
    });
}

TapdeckDlgOptions optionsFor(const QString& base) {
    TapdeckDlgOptions options;
    options.webHost = WebHostAddresses::forHost(base);
    return options;
}

QString executableBaseName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

TEST(BannerStartUp, WarningComesFirstThenUpperThenLowerPaneOnce) {
    enum class Host { Server, Closed, NotHttp };
    struct Case {
        const char* name;
        ScriptedReply versionReply;
        Host host;
        bool warns;
    };
    const Case cases[] = {
        {"current", ScriptedReply::http(200, "1.0.0"), Host::Server, false},
        {"outdated", ScriptedReply::http(200, "0.9.0"), Host::Server, true},
        {"server error", ScriptedReply::http(500, "1.0.0"), Host::Server, true},
        {"host unreachable", {}, Host::Closed, true},
        {"not an http address", {}, Host::NotHttp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.setReply(kVersionPath, c.versionReply);
        const ClosedPort closed;
        const QString base = c.host == Host::Server ? server.baseUrl()
                             : c.host == Host::Closed
                                 ? closed.baseUrl()
                                 : QStringLiteral("ftp://127.0.0.1:%1").arg(server.port());

        auto events = std::make_shared<EventLog>();
        useRecordingPanes(events);
        const ModalBoxWatcher watcher(
            [&](const SeenBox&) { events->push_back(QStringLiteral("box")); });
        CTapdeckDlg dlg(nullptr, optionsFor(base));
        ASSERT_TRUE(dlg.Create());

        EventLog expected;
        if (c.warns)
            expected.push_back(QStringLiteral("box"));
        expected.push_back(QStringLiteral("navigate ") + base + QString::fromStdString(kUpperPath));
        expected.push_back(QStringLiteral("navigate ") + base + QString::fromStdString(kLowerPath));
        EXPECT_EQ(*events, expected);
        if (c.host == Host::NotHttp) {
            EXPECT_EQ(server.connections(), 0);
        }
    }
}

TEST(BannerStartUp, WarningNamesTheMakersPage) {
    LoopbackHttpServer server;
    server.setReply(kVersionPath, ScriptedReply::http(200, "1.0.1"));
    useRecordingPanes(std::make_shared<EventLog>());
    const ModalBoxWatcher watcher;
    CTapdeckDlg dlg(nullptr, optionsFor(server.baseUrl()));
    ASSERT_TRUE(dlg.Create());

    ASSERT_EQ(watcher.boxes().size(), 1u);
    const SeenBox& box = watcher.boxes().front();
    EXPECT_EQ(box.text, QStringLiteral("최신버전이 아닙니다.\n") + server.baseUrl() +
                            QStringLiteral("/를 확인하세요."));
    EXPECT_EQ(box.title, executableBaseName());
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(BannerPane, WithoutAViewNavigateDoesNothing) {
    LoopbackHttpServer server;
    const QVariant url(server.baseUrl() + QString::fromStdString(kUpperPath));

    CWebBrowser2 unattached;
    unattached.Navigate2(&url, nullptr, nullptr, nullptr, nullptr);
    QWidget plain;
    CWebBrowser2 onPlainWidget;
    onPlainWidget.Attach(&plain);
    onPlainWidget.Navigate2(&url, nullptr, nullptr, nullptr, nullptr);

    QTest::qWait(200);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(plain.children().isEmpty());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The panes with the browser engine behind them.
class RealPanes : public ::testing::Test {
protected:
    void SetUp() override {
        if (kAddressSanitizer) {
            GTEST_SKIP() << "the browser engine's own library fails AddressSanitizer's "
                            "sized-delete check; these tests run in the plain build";
        }
        CWebBrowser2::registerControlClass();
    }

    // Starts noting how each pane's load ends. Called right after Create():
    // a dialog that waited for its pages would have them loaded already and
    // the wait below would fail.
    void watchLoads(const CTapdeckDlg& dlg) {
        for (int index : {0, 1}) {
            auto* pane = qobject_cast<platform::WebView*>(
                dlg.GetDlgItem(index == 0 ? IDC_BANNER1 : IDC_BANNER2));
            ASSERT_NE(pane, nullptr);
            QObject::connect(pane, &platform::WebView::loadFinished, pane,
                             [this, index](bool ok) { m_loaded[index] = ok; });
        }
    }

    bool waitForBothLoads() {
        return QTest::qWaitFor([this] { return m_loaded[0] && m_loaded[1]; }, 60000);
    }

    std::optional<bool> m_loaded[2];
};

TEST_F(RealPanes, PagesAreRequestedAfterTheWarningAndLoad) {
    LoopbackHttpServer server;
    server.setReply(kVersionPath, ScriptedReply::http(200, "0.9.0"));
    const std::string page = "<html><body style='background:#1f6feb'>배너</body></html>";
    server.setReply(kUpperPath, ScriptedReply::http(200, page, "text/html; charset=utf-8"));
    server.setReply(kLowerPath, ScriptedReply::http(200, page, "text/html; charset=utf-8"));

    const ModalBoxWatcher watcher;
    CTapdeckDlg dlg(nullptr, optionsFor(server.baseUrl()));
    ASSERT_TRUE(dlg.Create());
    watchLoads(dlg);
    ASSERT_TRUE(waitForBothLoads());

    EXPECT_EQ(m_loaded[0], true);
    EXPECT_EQ(m_loaded[1], true);
    ASSERT_EQ(watcher.boxes().size(), 1u);
    const auto closedAt = watcher.boxes().front().closedAt;
    for (const std::string& path : {kUpperPath, kLowerPath}) {
        SCOPED_TRACE(path);
        const auto requests = server.requestsFor(path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().method, "GET");
        EXPECT_GT(requests.front().at, closedAt);
    }
}

TEST_F(RealPanes, UnreachableHostLeavesTheDialogWorking) {
    const ClosedPort closed;
    const ModalBoxWatcher watcher;
    CTapdeckDlg dlg(nullptr, optionsFor(closed.baseUrl()));
    ASSERT_TRUE(dlg.Create());
    watchLoads(dlg);
    ASSERT_TRUE(waitForBothLoads());

    EXPECT_EQ(m_loaded[0], false);
    EXPECT_EQ(m_loaded[1], false);
    EXPECT_EQ(watcher.boxes().size(), 1u);
    auto* version = qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("1.0.0"));
    auto* exit = qobject_cast<QPushButton*>(dlg.GetDlgItem(platform::IDCANCEL));
    ASSERT_NE(exit, nullptr);
    exit->click();
    EXPECT_EQ(dlg.result(), platform::IDCANCEL);
}

} // namespace
