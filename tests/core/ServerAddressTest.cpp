// Which adb server the messages name, found in the order adb itself uses.

#include "core/adb/ServerAddress.h"

#include "core/dialogs/Strings.h"
#include "core/ui/RunReport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tapdeck {
namespace {

AdbServerAddress addressFrom(const std::map<std::string, std::string>& variables) {
    return adbServerAddress([&](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    });
}

TEST(ServerAddress, FoundInAdbsOwnOrder) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string host;
        std::uint16_t port;
        Text shown;
        bool localDefault;
    };
    const Case cases[] = {
        {"nothing set", {}, "127.0.0.1", 5037, u"127.0.0.1:5037", true},
        {"a farm's server",
         {{"ADB_SERVER_SOCKET", "tcp:10.1.2.3:5038"}},
         "10.1.2.3",
         5038,
         u"tcp:10.1.2.3:5038",
         false},
        {"a port alone",
         {{"ADB_SERVER_SOCKET", "tcp:6000"}},
         "127.0.0.1",
         6000,
         u"tcp:6000",
         false},
        {"the usual server named",
         {{"ADB_SERVER_SOCKET", "tcp:localhost:5037"}},
         "localhost",
         5037,
         u"tcp:localhost:5037",
         true},
        {"the socket wins over the pair",
         {{"ADB_SERVER_SOCKET", "tcp:10.0.0.1:7000"},
          {"ANDROID_ADB_SERVER_ADDRESS", "10.0.0.2"},
          {"ANDROID_ADB_SERVER_PORT", "8000"}},
         "10.0.0.1",
         7000,
         u"tcp:10.0.0.1:7000",
         false},
        {"the pair",
         {{"ANDROID_ADB_SERVER_ADDRESS", "10.0.0.2"}, {"ANDROID_ADB_SERVER_PORT", "8000"}},
         "10.0.0.2",
         8000,
         u"10.0.0.2:8000",
         false},
        {"a port of its own",
         {{"ANDROID_ADB_SERVER_PORT", "5038"}},
         "127.0.0.1",
         5038,
         u"127.0.0.1:5038",
         false},
        {"a port that is no number",
         {{"ADB_SERVER_SOCKET", "tcp:host:99999"}},
         "127.0.0.1",
         5037,
         u"tcp:host:99999",
         false},
        {"another kind of socket",
         {{"ADB_SERVER_SOCKET", "localabstract:adb"}},
         "127.0.0.1",
         5037,
         u"localabstract:adb",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AdbServerAddress address = addressFrom(c.variables);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.shown, c.shown);
        EXPECT_EQ(address.localDefault, c.localDefault);
    }
}

// Stopping a farm's shared server would cut every user of it off: only the
// machine's own usual server gets that advice.
TEST(ServerAddress, UnreachableServerIsNamedAndKillServerAdvisedOnlyForTheLocalOne) {
    const RunResult result{RunOutcome::Finished, 1, "* cannot connect to daemon"};
    const Utf8Encoding encoding;
    const Text local = runFailureText(result, encoding).value_or(u"");
    EXPECT_TRUE(local.starts_with(strings::kAdbNoServer));
    const Text farm =
        runFailureText(result, encoding, addressFrom({{"ADB_SERVER_SOCKET", "tcp:10.1.2.3:5038"}}))
            .value_or(u"");
    EXPECT_NE(farm.find(u"tcp:10.1.2.3:5038"), Text::npos);
    EXPECT_EQ(farm.find(u"kill-server"), Text::npos);
    EXPECT_EQ(farm.find(u"5037"), Text::npos);
}

} // namespace
} // namespace tapdeck
