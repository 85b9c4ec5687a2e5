// adb's server protocol byte for byte: the requests the program sends, and
// how every answer (whole, refused, cut short, hostile) is taken, whatever
// pieces the socket hands it in.

#include "core/adb/server/DeviceTracking.h"
#include "core/adb/server/ServerRequests.h"
#include "core/adb/server/ServerVersion.h"
#include "core/adb/server/ServiceExchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapdeck::adbserver {
namespace {

using namespace std::string_literals;

TEST(AdbServerRequests, AreFramedByFourLowercaseHexDigits) {
    EXPECT_EQ(framedRequest("host:version"), "000chost:version");
    EXPECT_EQ(framedRequest(transportRequest("127.0.0.1:5555")),
              "001dhost:transport:127.0.0.1:5555");
    EXPECT_EQ(framedRequest(std::string(0xABC, 'x'))->substr(0, 4), "0abc");
    EXPECT_EQ(framedRequest(std::string(0xFFFF, 'x'))->substr(0, 4), "ffff");
    EXPECT_EQ(framedRequest(std::string(0x10000, 'x')), std::nullopt);
    EXPECT_EQ(framedRequest(""), std::nullopt);

    EXPECT_EQ(shellRequest("input tap 1 2", true), "shell,v2,raw:input tap 1 2");
    EXPECT_EQ(shellRequest("input tap 1 2", false), "shell:input tap 1 2");
    EXPECT_EQ(execRequest("screencap -p"), "exec:screencap -p");
    EXPECT_EQ(featuresRequest("emulator-5554"), "host-serial:emulator-5554:features");
    EXPECT_EQ(transportIdRequest("emulator-5554"), "host:tport:serial:emulator-5554");

    for (const auto& [digits, value] :
         std::vector<std::pair<std::string, std::optional<int>>>{{"0029", 41},
                                                                 {"ffff", 0xFFFF},
                                                                 {"FFFF", 0xFFFF},
                                                                 {"0000", 0},
                                                                 {"002", std::nullopt},
                                                                 {"00290", std::nullopt},
                                                                 {"00g9", std::nullopt},
                                                                 {"-029", std::nullopt}}) {
        SCOPED_TRACE(digits);
        const auto parsed = hex4(digits);
        EXPECT_EQ(parsed ? std::optional<int>(*parsed) : std::nullopt, value);
    }
    EXPECT_TRUE(hasFeature("cmd,shell_v2,stat_v2", "shell_v2"));
    EXPECT_FALSE(hasFeature("cmd,shell_v2x,stat_v2", "shell_v2"));
    EXPECT_FALSE(hasFeature("", "shell_v2"));
}

std::string packet(char id, const std::string& data) {
    std::string bytes(1, id);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
    return bytes + data;
}

struct Script {
    const char* name;
    ServiceCall call;
    std::string received;
    bool endsStream;
    // Every request sent, framed, in order.
    std::string sent;
    ExchangeState state;
    std::string output;
    std::string failMessage = {};
    std::optional<int> exitStatus = {};
    std::string errorOutput = {};
};

struct Outcome {
    std::string sent;
    ExchangeState state;
    std::string output;
    std::string failMessage;
    std::optional<int> exitStatus;
    std::string errorOutput;
};

// Plays the server's side in pieces of pieceSize bytes.
Outcome play(const Script& script, std::size_t pieceSize) {
    Outcome outcome;
    ServiceExchange exchange(script.call, [&](std::string_view bytes) {
        outcome.output += bytes;
        return true;
    });
    outcome.sent += exchange.takeOutgoing();
    const std::string_view received = script.received;
    for (std::size_t at = 0; at < received.size() && !exchange.finished(); at += pieceSize) {
        exchange.receive(received.substr(at, pieceSize));
        outcome.sent += exchange.takeOutgoing();
    }
    if (script.endsStream)
        exchange.endOfStream();
    outcome.state = exchange.state();
    outcome.failMessage = exchange.failMessage();
    outcome.exitStatus = exchange.exitStatus();
    outcome.errorOutput = exchange.errorOutput();
    return outcome;
}

TEST(AdbServerExchange, EveryAnswerIsTakenTheSameInAnyPieces) {
    const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
    const Script scripts[] = {
        {"the server's version",
         {"", "host:version", Answer::Block},
         "OKAY00040029",
         false,
         "000chost:version",
         ExchangeState::Completed,
         "0029"},
        {"the device list",
         {"", "host:devices", Answer::Block},
         "OKAY0022emulator-5554\tdevice\nR58M\toffline\n",
         true,
         "000chost:devices",
         ExchangeState::Completed,
         "emulator-5554\tdevice\nR58M\toffline\n"},
        {"a tap through shell protocol 2",
         {"emulator-5554", "shell,v2,raw:input tap 540 1200", Answer::ShellV2},
         "OKAYOKAY" + packet(3, "\0"s),
         false,
         "001chost:transport:emulator-5554001fshell,v2,raw:input tap 540 1200",
         ExchangeState::Completed,
         "",
         "",
         0},
        {"a shell's streams and exit status kept apart",
         {"emu", "shell,v2,raw:false", Answer::ShellV2},
         "OKAYOKAY" + packet(1, "out") + packet(2, "err") + packet(1, "put") + packet(3, "\x01"),
         false,
         "0012host:transport:emu0012shell,v2,raw:false",
         ExchangeState::Completed,
         "output",
         "",
         1,
         "err"},
        {"a capture streamed to its end",
         {"emu", "exec:screencap -p", Answer::Stream},
         "OKAYOKAY" + png,
         true,
         "0012host:transport:emu0011exec:screencap -p",
         ExchangeState::Completed,
         png},
        {"an old shell to its end",
         {"emu", "shell:input tap 1 2", Answer::Stream},
         "OKAYOKAY",
         true,
         "0012host:transport:emu0013shell:input tap 1 2",
         ExchangeState::Completed,
         ""},
        {"a device the server does not know",
         {"gone", "exec:screencap -p", Answer::Stream},
         "FAIL0017device 'gone' not found",
         false,
         "0013host:transport:gone",
         ExchangeState::Refused,
         "",
         "device 'gone' not found"},
        {"a service the device refuses",
         {"emu", "exec:screencap -p", Answer::Stream},
         "OKAYFAIL0006closed",
         false,
         "0012host:transport:emu0011exec:screencap -p",
         ExchangeState::Refused,
         "",
         "closed"},
        {"no answer at all",
         {"", "host:version", Answer::Block},
         "",
         true,
         "000chost:version",
         ExchangeState::Broken,
         ""},
        {"cut inside the status",
         {"", "host:version", Answer::Block},
         "OKA",
         true,
         "000chost:version",
         ExchangeState::Broken,
         ""},
        {"cut inside a block",
         {"", "host:devices", Answer::Block},
         "OKAY0010emu\tdev",
         true,
         "000chost:devices",
         ExchangeState::Broken,
         ""},
        {"cut before the exit status",
         {"emu", "shell,v2,raw:true", Answer::ShellV2},
         "OKAYOKAY" + packet(1, "x"),
         true,
         "0012host:transport:emu0011shell,v2,raw:true",
         ExchangeState::Broken,
         "x"},
        {"a web server on the port",
         {"", "host:version", Answer::Block},
         "HTTP/1.1 400 Bad Request\r\n\r\n",
         true,
         "000chost:version",
         ExchangeState::Broken,
         ""},
        {"a FAIL with no length",
         {"", "host:version", Answer::Block},
         "FAILxyz!message",
         false,
         "000chost:version",
         ExchangeState::Broken,
         ""},
        {"a block with no length",
         {"", "host:version", Answer::Block},
         "OKAYzz29",
         false,
         "000chost:version",
         ExchangeState::Broken,
         ""},
        {"a packet claiming 4 GiB",
         {"emu", "shell,v2,raw:true", Answer::ShellV2},
         "OKAYOKAY\x01\xff\xff\xff\xff"s,
         false,
         "0012host:transport:emu0011shell,v2,raw:true",
         ExchangeState::Broken,
         ""},
        {"a packet of no known kind",
         {"emu", "shell,v2,raw:true", Answer::ShellV2},
         "OKAYOKAY" + packet(9, "x"),
         false,
         "0012host:transport:emu0011shell,v2,raw:true",
         ExchangeState::Broken,
         ""},
        {"an exit status of two bytes",
         {"emu", "shell,v2,raw:true", Answer::ShellV2},
         "OKAYOKAY" + packet(3, "\0\0"s),
         false,
         "0012host:transport:emu0011shell,v2,raw:true",
         ExchangeState::Broken,
         ""},
    };
    for (const Script& script : scripts) {
        for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1 << 20)}) {
            SCOPED_TRACE(std::string(script.name) + ", pieces of " + std::to_string(piece));
            const Outcome outcome = play(script, piece);
            EXPECT_EQ(outcome.sent, script.sent);
            EXPECT_EQ(outcome.state, script.state);
            EXPECT_EQ(outcome.output, script.output);
            EXPECT_EQ(outcome.failMessage, script.failMessage);
            EXPECT_EQ(outcome.exitStatus, script.exitStatus);
            EXPECT_EQ(outcome.errorOutput, script.errorOutput);
        }
    }
}

TEST(AdbServerExchange, ASinkThatRefusesStopsTheExchange) {
    ServiceExchange exchange({"emu", "exec:screencap -p", Answer::Stream},
                             [](std::string_view) { return false; });
    exchange.receive("OKAYOKAYdata");
    EXPECT_EQ(exchange.state(), ExchangeState::Stopped);
}

TEST(AdbServerExchange, ARequestTooLongToFrameIsBrokenBeforeAnythingIsSent) {
    ServiceExchange exchange({"", std::string(0x10000, 'x'), Answer::Block}, {});
    EXPECT_EQ(exchange.takeOutgoing(), "");
    EXPECT_EQ(exchange.state(), ExchangeState::Broken);
}

TEST(AdbServerDevices, ListIsWrittenAsAdbDevicesPrintsIt) {
    EXPECT_EQ(devicesOutput("emulator-5554\tdevice\n"),
              "List of devices attached\nemulator-5554\tdevice\n\n");
    EXPECT_EQ(devicesOutput(""), "List of devices attached\n\n");
}

TEST(AdbServerDevices, TrackedListsComeWholeWhateverThePieces) {
    const std::string stream = "0015emulator-5554\tdevice\n"
                               "0000"
                               "000dR58M\toffline\n";
    for (const std::size_t piece : {std::size_t(1), std::size_t(5), stream.size()}) {
        SCOPED_TRACE(piece);
        TrackedLists tracked;
        std::vector<std::string> lists;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            for (std::string& list : tracked.feed(std::string_view(stream).substr(at, piece)))
                lists.push_back(std::move(list));
        EXPECT_EQ(lists,
                  (std::vector<std::string>{"emulator-5554\tdevice\n", "", "R58M\toffline\n"}));
        EXPECT_FALSE(tracked.broken());
    }
    TrackedLists hostile;
    EXPECT_EQ(hostile.feed("0004abcd").size(), 1u);
    EXPECT_TRUE(hostile.feed("GARBAGE").empty());
    EXPECT_TRUE(hostile.broken());
    EXPECT_TRUE(hostile.feed("0000").empty());
}

TEST(AdbServerVersion, ServerAndClientVersionsAreRead) {
    EXPECT_EQ(serverVersion("0029"), 41);
    EXPECT_EQ(serverVersion("29"), std::nullopt);
    struct Case {
        std::string output;
        std::optional<int> version;
    };
    const Case cases[] = {
        {"Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\n", 41},
        {"Android Debug Bridge version 1.0.39\r\nRevision 3db08f2c6889-android\r\n", 39},
        {"adb: usage\n", std::nullopt},
        {"Android Debug Bridge version \n", std::nullopt},
        {"Android Debug Bridge version 1.0.x\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(clientServerVersion(c.output), c.version);
    }
}

} // namespace
} // namespace tapdeck::adbserver
