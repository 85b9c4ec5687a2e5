#pragma once
// The main dialog wired to a fake of each port, all writing into one log,
// with the steps that list and select instances.

#include "core/ui/MainDialog.h"

#include "fixtures/Fakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tapdeck {

inline constexpr char16_t kWebHost[] = u"http://127.0.0.1:8765";
inline constexpr std::chrono::milliseconds kTimeLimit{3000};

// The one selected serial; empty while nothing is selected.
inline Text soleSerial(const MainDialog& dialog) {
    EXPECT_LE(dialog.selection().size(), 1u);
    return dialog.selection().empty() ? Text() : dialog.selection().front();
}

// The dialog wired to a fake of each port, all writing into one log.
struct DialogRig {
    explicit DialogRig(TextView webHost = kWebHost, Text lineEnd = u"\r\n")
        : dialog({.window = window,
                  .windowMenu = menu,
                  .runner = runner,
                  .clipboard = clipboard,
                  .messages = messages,
                  .http = http,
                  .upperBanner = upper,
                  .lowerBanner = lower,
                  .encoding = encoding,
                  .files = files,
                  .preview = preview,
                  .deviceWatch = watch},
                 {WebHostAddresses::forHost(webHost), kTimeLimit, std::move(lineEnd)}) {}

    // A refresh lists serials as ready; nothing is selected after it.
    void list(const std::vector<Text>& serials) {
        std::string listing = "List of devices attached\n";
        for (const Text& serial : serials)
            listing += fakes::narrow(serial) + "\tdevice\n";
        runner.script.push_front({.result = {RunOutcome::Finished, 0, {}, listing}});
        dialog.refreshList();
        runner.commands.clear();
        runner.timeLimits.clear();
        listed = serials;
    }
    // The user picks serial in the device list; the log starts afresh.
    void choose(const Text& serial) {
        list({serial});
        window.pick(serial);
        dialog.selectionChanged();
        ASSERT_EQ(soleSerial(dialog), serial);
        log.clear();
    }
    // The user selects all of serials, shown in that order.
    void chooseAll(const std::vector<Text>& serials) {
        list(serials);
        window.pickAll(serials);
        dialog.selectionChanged();
        ASSERT_EQ(dialog.selection(), serials);
        log.clear();
    }

    std::vector<Text> listed;
    fakes::EventLog log;
    fakes::FakeMainWindow window{log};
    fakes::FakeWindowMenu menu{log};
    fakes::FakeToolRunner runner{log};
    fakes::FakeClipboard clipboard{log};
    fakes::FakeMessageBox messages{log};
    fakes::FakeHttpClient http{log};
    fakes::FakeBannerPane upper{log, "upper"};
    fakes::FakeBannerPane lower{log, "lower"};
    Utf8Encoding encoding;
    fakes::FakeFileStore files{log};
    fakes::FakeScreenPreview preview{log};
    fakes::FakeDeviceWatch watch;
    MainDialog dialog;
};

} // namespace tapdeck
