// The banner pane with the browser engine behind it: it shows the page it is
// told, and a page's scripts open no box and no window over the program.

#include "platform/qt/BannerPaneQt.h"
#include "fixtures/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <optional>

namespace {

using tapdeck::fixtures::LoopbackHttpServer;
using tapdeck::fixtures::ScriptedReply;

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

const std::string kPagePath = "/banner_select_ar1.php";

std::string page(const std::string& script) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>배너</title></head>"
           "<body style='background:#1f6feb'>배너<script>" +
           script + "</script></body></html>";
}

// A pane in a window of its own, as in the main window.
class BannerPaneQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (kAddressSanitizer) {
            GTEST_SKIP() << "the browser engine's own library fails AddressSanitizer's "
                            "sized-delete check; these tests run in the plain build";
        }
        auto* layout = new QVBoxLayout(&m_host);
        m_pane = new tapdeck::qt::BannerPaneQt(&m_host);
        layout->addWidget(m_pane);
        m_host.resize(300, 120);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }

    QString urlOf(const LoopbackHttpServer& server, const std::string& path) const {
        return QString::fromStdString(server.baseUrl() + path);
    }

    QWidget m_host;
    tapdeck::qt::BannerPaneQt* m_pane = nullptr;
};

TEST_F(BannerPaneQtTest, LoadsThePageItIsTold) {
    LoopbackHttpServer server;
    server.setReply(kPagePath, ScriptedReply::http(200, page(""), "text/html; charset=utf-8"));
    QSignalSpy loaded(m_pane, &tapdeck::qt::BannerPaneQt::loadFinished);
    const QString url = urlOf(server, kPagePath);

    m_pane->navigate(url.toStdU16String());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 60'000));
    EXPECT_TRUE(loaded.front().front().toBool());
    EXPECT_EQ(m_pane->view()->url().toString(), url);
    EXPECT_EQ(m_pane->view()->title(), QStringLiteral("배너"));
    const auto requests = server.requestsFor(kPagePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().method, "GET");
}

// An advertisement's alert() loop would otherwise hold the whole program.
TEST_F(BannerPaneQtTest, PageScriptsOpenNoBoxAndNoWindow) {
    LoopbackHttpServer server;
    const std::string script =
        "alert('alert'); var c = confirm('confirm'); var p = prompt('prompt', 'default');"
        "window.open('/popup', '_blank');"
        "document.title = ['done', c, p === null].join(' ');";
    server.setReply(kPagePath, ScriptedReply::http(200, page(script), "text/html; charset=utf-8"));
    server.setReply("/popup", ScriptedReply::http(200, page(""), "text/html; charset=utf-8"));

    // Any other window that comes up is noted and closed, so that a box
    // cannot hold the test.
    const QWidgetList before = QApplication::topLevelWidgets();
    QStringList opened;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !before.contains(window)) {
                opened << QString::fromLatin1(window->metaObject()->className()) + " " +
                              window->windowTitle();
                window->close();
            }
        }
    });
    watch.start(20);

    m_pane->navigate(urlOf(server, kPagePath).toStdU16String());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_pane->view()->title().startsWith(QStringLiteral("done")); }, 60'000))
        << "the page's script did not finish";
    // confirm() says no and prompt() gives nothing; window.open() opens no
    // window and does not take over the pane either.
    EXPECT_EQ(m_pane->view()->title(), QStringLiteral("done false true"));
    QTest::qWait(500);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u", ").toStdString();
    EXPECT_TRUE(server.requestsFor("/popup").empty());
    EXPECT_EQ(m_pane->view()->url().toString(), urlOf(server, kPagePath));
}

// A page that cannot be loaded, or comes with an error status, leaves the
// pane blank rather than showing the engine's or the server's error page.
TEST_F(BannerPaneQtTest, FailedPageLeavesTheBlankPane) {
    LoopbackHttpServer server;
    server.setReply("/missing", ScriptedReply::http(404, "<html><body>없음 Not Found</body></html>",
                                                    "text/html; charset=utf-8"));
    server.setReply("/broken", ScriptedReply::http(500, "<html><body>Server Error</body></html>",
                                                   "text/html; charset=utf-8"));
    const QString urls[] = {QStringLiteral("http://127.0.0.1:9/banner_select_ar1.php"),
                            urlOf(server, "/missing"), urlOf(server, "/broken")};
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        m_pane->navigate(url.toStdU16String());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_pane->view()->url() == QUrl(QStringLiteral("about:blank")); }, 60'000))
            << "the pane shows " << m_pane->view()->url().toString().toStdString();
        std::optional<QString> text;
        m_pane->view()->page()->toPlainText([&](const QString& shown) { text = shown; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, 10'000));
        EXPECT_TRUE(text->trimmed().isEmpty()) << text->toStdString();
    }
    // A page that loads afterwards shows as ever.
    server.setReply(kPagePath, ScriptedReply::http(200, page(""), "text/html; charset=utf-8"));
    m_pane->navigate(urlOf(server, kPagePath).toStdU16String());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_pane->view()->title() == QStringLiteral("배너"); }, 60'000));
}

} // namespace
