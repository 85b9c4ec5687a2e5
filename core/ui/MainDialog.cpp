#include "core/ui/MainDialog.h"

#include "core/Version.h"
#include "core/adb/AdbProblem.h"
#include "core/adb/DeviceListing.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/Strings.h"
#include "core/online/VersionCheck.h"
#include "core/text/Wtoi.h"
#include "core/ui/NotReadyReport.h"
#include "core/ui/RunReport.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

namespace tapdeck {

namespace {

// Nothing but what wtoi skips before a number.
bool isBlank(TextView text) {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) {
        return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
    });
}

} // namespace

// Marks the dialog busy for one handler; a close asked for meanwhile is
// carried out when the outermost handler returns.
class MainDialog::BusyScope {
public:
    explicit BusyScope(MainDialog& dialog) : m_dialog(dialog), m_entered(!dialog.m_busy) {
        m_dialog.m_busy = true;
    }
    ~BusyScope() {
        if (!m_entered)
            return;
        m_dialog.m_busy = false;
        // The list may show another entry picked meanwhile; the serial
        // follows it before anything else can act on it.
        if (std::exchange(m_dialog.m_selectionPending, false))
            m_dialog.m_serial = m_dialog.m_ports.window.selectedDevice().value_or(Text());
        if (std::exchange(m_dialog.m_closeRequested, false))
            m_dialog.m_ports.window.close();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    // False when another handler is already running.
    [[nodiscard]] bool entered() const { return m_entered; }

private:
    MainDialog& m_dialog;
    bool m_entered;
};

MainDialog::MainDialog(MainDialogPorts ports, MainDialogSettings settings)
    : m_ports(ports), m_settings(std::move(settings)) {}

void MainDialog::initialize() {
    const BusyScope scope(*this);
    m_ports.windowMenu.appendSeparator();
    m_ports.windowMenu.appendItem(kAboutCommand, strings::kAboutItem);

    m_serial.clear();
    m_ports.window.setVersionText(kVersionText);

    // Told either way, so the user looks at the maker's page; only a reply
    // that names another version says the program is out of date.
    const VersionStatus version =
        checkVersion(m_ports.http, m_settings.webHost.versionUrl, kVersionText, m_ports.encoding);
    if (version == VersionStatus::NotCurrent || version == VersionStatus::NoAnswer) {
        const TextView before = version == VersionStatus::NotCurrent ? strings::kOutdatedBefore
                                                                     : strings::kUncheckedBefore;
        m_ports.messages.show(Text(before) + m_settings.webHost.makerPageUrl +
                              strings::kOutdatedAfter);
    }

    // The upper pane first; neither waits for its page.
    m_ports.upperBanner.navigate(m_settings.webHost.upperBannerUrl);
    m_ports.lowerBanner.navigate(m_settings.webHost.lowerBannerUrl);
}

RunResult MainDialog::run(const AdbCommand& command) {
    RunResult result = m_ports.runner.run(command, m_settings.toolTimeLimit);
    // Restarting a server of another version cuts off the instances that an
    // app player's own adb was serving, even when the command itself worked:
    // told once a start.
    if (!m_serverRestartTold && restartedServer(result.errorText)) {
        m_serverRestartTold = true;
        m_ports.messages.show(strings::kAdbServerRestarted);
    }
    return result;
}

void MainDialog::refreshList() {
    const BusyScope scope(*this);
    if (!scope.entered())
        return;
    m_ports.window.setDevices({});
    m_serial.clear();
    RunResult result = run(listingCommand());
    const auto failure = runFailureText(result, m_ports.encoding);
    // A listing that did not run shows no devices rather than older ones.
    if (result.outcome != RunOutcome::Finished) {
        m_ports.messages.show(*failure);
        return;
    }

    // result.txt keeps adb's listing for whoever looks, as it always has;
    // the list itself comes from what adb wrote, not from reading it back.
    const bool saved = m_ports.files.replace(kListingFile, result.output);
    DeviceListing listing = parseDeviceListing(result.output, m_ports.encoding);
    std::string().swap(result.output);
    const bool noneReady = listing.serials.empty();
    m_ports.window.setDevices(std::move(listing.serials));
    if (failure)
        m_ports.messages.show(*failure);
    else if (!saved)
        m_ports.messages.show(strings::format(strings::kFileNotWritable, kListingFile),
                              MessageIcon::Stop);
    else if (!listing.recognised)
        m_ports.messages.show(strings::kNotAListing);
    else
        tellNotReady(std::move(listing.notReady), noneReady);
}

void MainDialog::tellNotReady(std::vector<NotReadyInstance> notReady, bool noneReady) {
    // An empty list is always explained. Beside ready ones, the same
    // instances in the same states are told once, so that a phantom offline
    // emulator does not bring a box at every refresh.
    if (noneReady || notReady != m_toldNotReady) {
        const Text text = notReadyText(notReady, noneReady);
        if (!text.empty())
            m_ports.messages.show(text);
    }
    m_toldNotReady = std::move(notReady);
}

void MainDialog::selectionChanged() {
    const BusyScope scope(*this);
    if (!scope.entered()) {
        m_selectionPending = true;
        return;
    }
    // A notice without a chosen entry leaves no serial behind.
    m_serial = m_ports.window.selectedDevice().value_or(Text());
}

void MainDialog::tap() {
    const BusyScope scope(*this);
    if (!scope.entered() || !deviceChosenOrTold())
        return;
    const Text xText = m_ports.window.tapXText();
    const Text yText = m_ports.window.tapYText();
    // An empty field is asked for rather than read as 0, which would tap the
    // corner; the focus goes where the value is missing.
    for (const auto& [text, field, question] :
         {std::tuple{&xText, kTapXId, strings::kTapXMissing},
          std::tuple{&yText, kTapYId, strings::kTapYMissing}}) {
        if (isBlank(*text)) {
            m_ports.messages.show(question);
            m_ports.window.focusControl(field);
            return;
        }
    }
    const std::int32_t x = wtoi(xText);
    const std::int32_t y = wtoi(yText);
    if (const auto failure = runFailureText(run(tapCommand(m_serial, x, y)), m_ports.encoding))
        m_ports.messages.show(*failure);
}

namespace {

// The capture's part file is the program's own: a regular file left by an
// earlier run is cleared; anything else in its place (a folder, a link) is
// never pulled into nor renamed over screen.bmp.
bool clearPartFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto type = std::filesystem::symlink_status(file, error).type();
    if (type == std::filesystem::file_type::not_found)
        return true;
    return type == std::filesystem::file_type::regular && std::filesystem::remove(file, error);
}

bool isRegularFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::symlink_status(file, error).type() ==
           std::filesystem::file_type::regular;
}

} // namespace

void MainDialog::capture() {
    const BusyScope scope(*this);
    if (!scope.entered() || !deviceChosenOrTold())
        return;
    // The image is pulled beside screen.bmp under another name and replaces
    // it only when complete, so a failed capture keeps the previous one.
    const Text partial = Text(kCaptureFile) + u".part";
    if (!clearPartFile(partial)) {
        m_ports.messages.show(strings::format(strings::kFileNotWritable, partial));
        return;
    }
    // Each step runs whether the one before worked or not; the user hears of
    // the first failure once, at the end.
    std::optional<Text> failure;
    const auto step = [&](AdbCommand command) {
        const auto stepFailure = runFailureText(run(std::move(command)), m_ports.encoding);
        if (stepFailure && !failure)
            failure = stepFailure;
        return !stepFailure;
    };
    const bool captured = step(screencapCommand(m_serial));
    const bool pulled = step(pullCommand(m_serial, partial));
    step(removeCommand(m_serial));
    std::error_code error;
    if (captured && pulled) {
        // Only a file that adb wrote there takes screen.bmp's place.
        if (isRegularFile(partial))
            std::filesystem::rename(partial, kCaptureFile, error);
        else
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        if (error && !failure)
            failure = strings::format(strings::kFileNotWritable, kCaptureFile);
    }
    if (isRegularFile(partial))
        std::filesystem::remove(partial, error);
    if (failure)
        m_ports.messages.show(*failure);
}

void MainDialog::copySerial() {
    const BusyScope scope(*this);
    if (!scope.entered() || !deviceChosenOrTold())
        return;
    copyToClipboard(m_serial);
}

bool MainDialog::deviceChosenOrTold() {
    if (!m_serial.empty())
        return true;
    m_ports.messages.show(strings::kNothingSelected);
    return false;
}

void MainDialog::copyToClipboard(TextView text) {
    Clipboard& clipboard = m_ports.clipboard;
    if (!clipboard.open()) {
        m_ports.messages.show(strings::kClipboardNotOpened);
        return;
    }
    clipboard.empty();
    // Two bytes per UTF-16 unit and a terminator, or more when the narrow
    // encoding needs it (UTF-8 takes three bytes for a Korean character), so
    // the text is never cut short.
    const std::string encoded = m_ports.encoding.encode(text).value_or(std::string());
    std::string block(std::max(2 * text.size() + 2, encoded.size() + 1), '\0');
    std::copy(encoded.begin(), encoded.end(), block.begin());
    if (!clipboard.setText(block))
        m_ports.messages.show(strings::kClipboardRefused);
    clipboard.close();
}

void MainDialog::exit() {
    if (m_busy) {
        m_closeRequested = true;
        return;
    }
    m_ports.window.close();
}

bool MainDialog::systemCommand(unsigned command) {
    // Windows keeps the low four bits of a system command for itself.
    if ((command & 0xFFF0) != kAboutCommand)
        return false;
    const BusyScope scope(*this);
    if (scope.entered()) {
        // Asked only now: which adb a refresh or tap would use.
        m_ports.window.runAboutBox(aboutToolText(run(versionCommand()), m_ports.encoding));
    }
    return true;
}

} // namespace tapdeck
