/*
 * Implements recording fakes of the core's ports. Every call appends one line to the shared log
 * through a pointer, stores what it was given in public fields, and answers from fields the test
 * sets beforehand. The tool runner pops scripted runs in order. The HTTP client plays a scripted
 * reply through the caller's handler. The message box may run a callback while it is shown.
 */
#include "Fakes.h"

#include <cstdio>
#include <string>

namespace tapdeck::fakes {

std::string narrow(TextView text) {
    return encodeUtf8Lossy(text);
}

void FakeMainWindow::setVersionText(TextView text) {
    versionText = Text(text);
    m_log->push_back("window: version " + narrow(text));
}

void FakeMainWindow::setDevices(std::vector<Text> serials) {
    // The entry is written before serials is moved from. The selection is then cleared, since an
    // old index need not fit the new list.
    std::string entry = "window: devices";
    if (serials.empty())
        entry += " (none)";
    for (std::size_t i = 0; i < serials.size(); ++i)
        entry += (i == 0 ? " " : " | ") + narrow(serials[i]);
    m_log->push_back(entry);
    devices = std::move(serials);
    chosen.reset();
}

std::optional<Text> FakeMainWindow::selectedDevice() const {
    // A missing or out-of-range index gives no device rather than reading past the list.
    if (!chosen || *chosen >= devices.size())
        return std::nullopt;
    return devices[*chosen];
}

Text FakeMainWindow::tapXText() const {
    m_log->push_back("window: read x");
    return tapX;
}

Text FakeMainWindow::tapYText() const {
    m_log->push_back("window: read y");
    return tapY;
}

void FakeMainWindow::focusControl(int id) {
    m_log->push_back("window: focus " + std::to_string(id));
}

void FakeMainWindow::runAboutBox(TextView toolLine) {
    aboutToolLine = Text(toolLine);
    m_log->push_back("window: about");
}

void FakeMainWindow::close() {
    m_log->push_back("window: close");
}

void FakeMainWindow::pick(Text serial) {
    devices = {std::move(serial)};
    chosen = 0;
}

void FakeWindowMenu::appendSeparator() {
    m_log->push_back("menu: separator");
}

void FakeWindowMenu::appendItem(unsigned command, TextView text) {
    char hex[16];
    // A command of 16 logs as "0x0010". snprintf truncates rather than overruns the 16-byte
    // buffer.
    std::snprintf(hex, sizeof hex, "0x%04X", command);
    m_log->push_back("menu: item " + std::string(hex) + " " + narrow(text));
    items.emplace_back(command, Text(text));
}

RunResult FakeToolRunner::run(const AdbCommand& command, std::chrono::milliseconds timeLimit) {
    std::string entry = "runner:";
    for (const Text& argument : command.arguments)
        entry += " " + narrow(argument);
    m_log->push_back(entry);
    commands.push_back(command);
    timeLimits.push_back(timeLimit);

    ScriptedRun step;
    // With the script used up, the default ScriptedRun is returned: Finished with code 0 and no
    // output.
    if (!script.empty()) {
        step = std::move(script.front());
        script.pop_front();
    }
    // during runs after the command is recorded but before its result is handed back.
    if (step.during)
        step.during();
    return step.result;
}

bool FakeClipboard::open() {
    m_log->push_back(refuseOpen ? "clipboard: open refused" : "clipboard: open");
    isOpen = !refuseOpen;
    return isOpen;
}

void FakeClipboard::empty() {
    m_log->push_back("clipboard: empty");
    content.clear();
}

bool FakeClipboard::setText(const std::string& block) {
    // A refused set leaves the earlier content untouched.
    if (refuseText) {
        m_log->push_back("clipboard: set refused");
        return false;
    }
    m_log->push_back("clipboard: set " + std::to_string(block.size()) + " bytes");
    content = block;
    return true;
}

void FakeClipboard::close() {
    m_log->push_back("clipboard: close");
    isOpen = false;
}

void FakeMessageBox::show(TextView text, MessageIcon icon) {
    m_log->push_back("message: " + narrow(text));
    shown.push_back({Text(text), icon});
    // A box opened from inside whileShown is noted but does not start it
    // again, so a dialog that fails to hold handlers back fails the test
    // instead of recursing without end.
    if (whileShown && !m_showing) {
        m_showing = true;
        whileShown();
        m_showing = false;
    }
}

HttpResult FakeHttpClient::post(const HttpPost& request, const HttpReplyHandler& handler) {
    m_log->push_back("http: POST " + request.host + ":" + std::to_string(request.port) +
                     request.path);
    requests.push_back(request);
    if (during)
        during();

    // Status 0 fails before onStatus, so the handler sees neither a status nor a body.
    if (reply.status == 0)
        return {HttpOutcome::Failed, 0};
    // A handler refusing the status stops the transfer before any body byte is handed over or
    // counted.
    if (!handler.onStatus(reply.status))
        return {HttpOutcome::Stopped, reply.status};
    do {
        for (const std::string& piece : reply.body) {
            // Bytes are counted before onBody, so a piece the handler refuses is counted too.
            bodyBytesHandedOver += piece.size();
            if (!handler.onBody(piece))
                return {HttpOutcome::Stopped, reply.status};
        }
    } while (reply.endless && !reply.body.empty() && bodyBytesHandedOver < kEndlessCap);
    // An endless reply that ran to the cap ends as Failed, whatever outcome was scripted.
    if (reply.endless)
        return {HttpOutcome::Failed, reply.status};
    return {reply.outcome, reply.status};
}

void FakeBannerPane::navigate(TextView url) {
    m_log->push_back(m_name + ": " + narrow(url));
    urls.emplace_back(url);
}

bool FakeFileStore::replace(TextView name, std::string_view bytes) {
    m_log->push_back("files: " + narrow(name) + (refuse ? " refused" : ""));
    if (refuse)
        return false;
    // Files are keyed by the UTF-8 name, and a later replace of the same name overwrites the
    // earlier bytes.
    files[narrow(name)] = std::string(bytes);
    return true;
}

} // namespace tapdeck::fakes
