#pragma once
// Stand-ins for the ports that the window tests do not look at: a runner and
// an HTTP client that record what they are asked (the runner writes the
// listing as adb would), and a clipboard that records what it was given.

#include "core/ports/Clipboard.h"
#include "core/ports/HttpClient.h"
#include "core/ports/ToolRunner.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tapdeck::win32::test {

class RecordingRunner final : public ToolRunner {
public:
    RunResult run(const AdbCommand& command, std::chrono::milliseconds) override {
        commands.push_back(command);
        // A pull brings its file.
        if (command.arguments.size() >= 3 &&
            command.arguments[command.arguments.size() - 3] == u"pull")
            std::ofstream(std::filesystem::path(command.arguments.back()), std::ios::binary)
                << "BM";
        RunResult result{RunOutcome::Finished, 0, {}};
        result.toolPath = u"C:\\sdk\\platform-tools\\adb.exe";
        if (command == versionCommand())
            result.output = "Android Debug Bridge version 1.0.41\r\n";
        else if (command.takesOutput)
            result.output = listing;
        return result;
    }
    std::vector<AdbCommand> commands;
    // What the listing writes: by default one ready instance.
    std::string listing = "List of devices attached\nemulator-5554\tdevice\n";
};

// Answers every request with status and body, or fails it.
class AnsweringHttp final : public HttpClient {
public:
    HttpResult post(const HttpPost& request, const HttpReplyHandler& handler) override {
        paths.push_back(request.path);
        if (fail)
            return {HttpOutcome::Failed, 0};
        if (!handler.onStatus(status) || !handler.onBody(body))
            return {HttpOutcome::Stopped, status};
        return {HttpOutcome::Completed, status};
    }
    bool fail = false;
    int status = 200;
    std::string body = "1.0.0";
    std::vector<std::string> paths;
};

class RecordingClipboard final : public Clipboard {
public:
    bool open() override {
        ++opened;
        return true;
    }
    void empty() override {}
    bool setText(const std::string& block) override {
        blocks.push_back(block);
        return true;
    }
    void close() override {}
    int opened = 0;
    std::vector<std::string> blocks;
};

} // namespace tapdeck::win32::test
