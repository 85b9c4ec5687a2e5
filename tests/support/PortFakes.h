#pragma once
// Small fakes of the core's ports for the backend's tests, where the port
// itself is not what a test is about.

#include "core/ports/Clipboard.h"
#include "core/ports/HttpClient.h"
#include "core/ports/MessageBox.h"
#include "core/ports/ToolRunner.h"
#include "core/text/Text.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Notes each command; the listing's output is `listing`, and "version"
// answers as adb 1.0.41 at kToolPath.
class RecordingRunner final : public tapdeck::ToolRunner {
public:
    static constexpr char16_t kToolPath[] = u"/opt/sdk/platform-tools/adb";

    tapdeck::RunResult run(const tapdeck::AdbCommand& command,
                           std::chrono::milliseconds timeLimit) override;

    std::vector<tapdeck::AdbCommand> commands;
    // What the listing writes: by default one ready instance.
    std::string listing = "List of devices attached\nemulator-5554\tdevice\n";
    // Called while the tool "runs", before the result comes back.
    std::function<void()> during;
};

struct ShownMessage {
    tapdeck::Text text;
    tapdeck::MessageIcon icon;
};

// Notes each message instead of showing a box.
class RecordingMessageBox final : public tapdeck::MessageBox {
public:
    void show(tapdeck::TextView text, tapdeck::MessageIcon icon) override {
        shown.push_back({tapdeck::Text(text), icon});
    }
    std::vector<ShownMessage> shown;
};

// Keeps the last block in memory.
class MemoryClipboard final : public tapdeck::Clipboard {
public:
    bool open() override { return true; }
    void empty() override { block.clear(); }
    bool setText(const std::string& text) override {
        block = text;
        return true;
    }
    void close() override {}
    std::string block;
};

// A network that is never there; counts the requests.
class NoNetwork final : public tapdeck::HttpClient {
public:
    tapdeck::HttpResult post(const tapdeck::HttpPost&, const tapdeck::HttpReplyHandler&) override {
        ++posts;
        return {};
    }
    int posts = 0;
};

} // namespace testsupport
