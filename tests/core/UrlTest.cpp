// Addresses split into what the version request needs, and the web host's
// addresses built from its base.

#include "core/online/Url.h"
#include "core/online/WebHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tapdeck {
namespace {

TEST(Url, SplitsAnAbsoluteAddress) {
    struct Case {
        Text url;
        std::string scheme;
        std::string host;
        std::uint16_t port;
        std::string path;
    };
    const Case cases[] = {
        {u"http://127.0.0.1:8765/version_tapdeck.php", "http", "127.0.0.1", 8765,
         "/version_tapdeck.php"},
        {u"http://localhost/v", "http", "localhost", 80, "/v"},
        {u"http://127.0.0.1", "http", "127.0.0.1", 80, "/"},
        {u"HTTP://LocalHost:81", "http", "LocalHost", 81, "/"},
        {u"http://[::1]:8080/v", "http", "[::1]", 8080, "/v"},
        {u"http://[::1]/v", "http", "[::1]", 80, "/v"},
        {u"http://127.0.0.1/a/b?x=1&y=2", "http", "127.0.0.1", 80, "/a/b?x=1&y=2"},
        {u"http://127.0.0.1?x=1", "http", "127.0.0.1", 80, "/?x=1"},
        {u"http://127.0.0.1/a?x=1#part", "http", "127.0.0.1", 80, "/a?x=1"},
        {u"http://127.0.0.1#part", "http", "127.0.0.1", 80, "/"},
        {u"http://127.0.0.1:65535/", "http", "127.0.0.1", 65535, "/"},
        {u"https://127.0.0.1/v", "https", "127.0.0.1", 443, "/v"},
        {u"ftp://127.0.0.1/", "ftp", "127.0.0.1", 21, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.url));
        const auto parts = parseUrl(c.url);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->scheme, c.scheme);
        EXPECT_EQ(parts->isHttp(), c.scheme == "http");
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->path, c.path);
    }
}

TEST(Url, RefusesWhatIsNotAnAbsoluteAsciiAddress) {
    const Text refused[] = {
        u"",
        u"127.0.0.1:8765/v",        // no scheme
        u"//127.0.0.1/v",           // no scheme before the slashes
        u"1http://127.0.0.1/",      // a scheme starts with a letter
        u"http:/x",                 // one slash
        u"http://",                 // no host
        u"http://:8765/v",          // empty host
        u"http://127.0.0.1:65536/", // port beyond 16 bits
        u"http://127.0.0.1:99999/",
        u"http://127.0.0.1:8a/", // port not a number
        u"http://127.0.0.1:-1/",
        u"http://[::1/",            // bracket not closed
        u"http://[]/",              // empty brackets
        u"http://[::1]x/",          // text after the brackets
        u"http://user@127.0.0.1/",  // a user name
        u"http://127.0.0.1/a b",    // a blank
        u"http://127.0.0.1/갤럭시", // not ASCII
    };
    for (const Text& url : refused)
        EXPECT_FALSE(parseUrl(url).has_value()) << testing::PrintToString(url);
}

TEST(WebHost, AddressesShareTheBaseWithoutDoubledSlashes) {
    for (const TextView base : {u"http://127.0.0.1:8765", u"http://127.0.0.1:8765//"}) {
        const WebHostAddresses host = WebHostAddresses::forHost(base);
        EXPECT_EQ(host.versionUrl, u"http://127.0.0.1:8765/version_tapdeck.php");
        EXPECT_EQ(host.upperBannerUrl, u"http://127.0.0.1:8765/banner_select_ar1.php");
        EXPECT_EQ(host.lowerBannerUrl, u"http://127.0.0.1:8765/banner_select_ar2.php");
        EXPECT_EQ(host.makerPageUrl, u"http://127.0.0.1:8765/");
    }
}

} // namespace
} // namespace tapdeck
