#include "core/ui/MainDialog.h"

#include "core/Version.h"
#include "core/adb/AdbProblem.h"
#include "core/adb/DeviceListing.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/Strings.h"
#include "core/online/VersionCheck.h"
#include "core/preview/PreviewTexts.h"
#include "core/text/Wtoi.h"
#include "core/ui/CaptureFileNames.h"
#include "core/ui/NotReadyReport.h"
#include "core/ui/RunReport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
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
            m_dialog.m_selection = m_dialog.m_ports.window.selectedDevices();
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
    m_ports.windowMenu.appendItem(kPreviewCommand, strings::kPreviewItem);

    m_selection.clear();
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
    noteServerRestart(result);
    return result;
}

std::vector<RunResult> MainDialog::runEach(const std::vector<AdbCommand>& commands) {
    if (commands.size() == 1)
        return {run(commands.front())};
    std::vector<RunResult> results = m_ports.runner.runAll(commands, m_settings.toolTimeLimit);
    for (const RunResult& result : results)
        noteServerRestart(result);
    return results;
}

void MainDialog::noteServerRestart(const RunResult& result) {
    // Restarting a server of another version cuts off the instances that an
    // app player's own adb was serving, even when the command itself worked:
    // told once a start.
    if (!m_serverRestartTold && restartedServer(result.errorText)) {
        m_serverRestartTold = true;
        m_ports.messages.show(strings::kAdbServerRestarted);
    }
}

void MainDialog::tellFailures(const std::vector<std::optional<Text>>& failures) {
    if (m_selection.size() == 1) {
        if (failures.front())
            m_ports.messages.show(*failures.front());
        return;
    }
    Text text;
    for (std::size_t i = 0; i < failures.size(); ++i)
        if (failures[i])
            text += u"\n\n" + m_selection[i] + u": " + *failures[i];
    if (!text.empty())
        m_ports.messages.show(strings::kSomeInstancesFailed + text);
}

void MainDialog::refreshList() {
    const BusyScope scope(*this);
    if (!scope.entered())
        return;
    m_ports.window.setDevices({});
    m_selection.clear();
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
    m_selection = m_ports.window.selectedDevices();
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
    std::vector<AdbCommand> taps;
    for (const Text& serial : m_selection)
        taps.push_back(tapCommand(serial, x, y));
    std::vector<std::optional<Text>> failures;
    for (const RunResult& result : runEach(taps))
        failures.push_back(runFailureText(result, m_ports.encoding));
    tellFailures(failures);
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

bool isEmptyOrMissing(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error || size == 0;
}

// What every PNG file begins with; anything else the device sent (an error
// text, a shell's complaint) is no image.
bool startsWithPngSignature(const std::filesystem::path& file) {
    constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    char head[sizeof kSignature - 1] = {};
    std::ifstream stream(file, std::ios::binary);
    return isRegularFile(file) && stream.read(head, sizeof head) &&
           std::equal(std::begin(head), std::end(head), kSignature);
}

} // namespace

void MainDialog::capture() {
    const BusyScope scope(*this);
    if (!scope.entered() || !deviceChosenOrTold())
        return;
    // One instance keeps the one file it always had; several get a file each
    // and leave screen.bmp alone.
    const std::vector<Text> files = m_selection.size() == 1 ? std::vector<Text>{Text(kCaptureFile)}
                                                            : captureFileNames(m_selection);
    const std::vector<CaptureResult> results = captureInto(files);
    // The first instance's new image is shown before any failure is told.
    if (results.front().landed) {
        const TextView serial = m_selection.size() == 1 ? TextView() : m_selection.front();
        m_ports.preview.show(files.front(), previewTitle(m_settings.title, serial));
    }
    std::vector<std::optional<Text>> failures;
    for (const CaptureResult& result : results)
        failures.push_back(result.failure);
    tellFailures(failures);
}

std::vector<MainDialog::CaptureResult> MainDialog::captureInto(const std::vector<Text>& files) {
    const std::size_t count = m_selection.size();
    std::vector<std::optional<Text>> failures(count);
    // Each image comes beside its file under another name and replaces it
    // only when complete, so a failed capture keeps the previous one.
    std::vector<Text> parts;
    for (std::size_t i = 0; i < count; ++i) {
        parts.push_back(files[i] + u".part");
        if (!clearPartFile(parts[i]))
            failures[i] = strings::format(strings::kFileNotWritable, parts[i]);
    }
    // With a single instance a part file in the way is told before adb runs.
    if (count == 1 && failures.front())
        return {{false, failures.front()}};

    // The screen streamed into the part file in one run.
    std::vector<std::size_t> streamed;
    for (std::size_t i = 0; i < count; ++i)
        if (!failures[i])
            streamed.push_back(i);
    std::vector<AdbCommand> commands;
    for (const std::size_t i : streamed)
        commands.push_back(streamedCaptureCommand(m_selection[i], parts[i]));
    const std::vector<RunResult> results = runEach(commands);
    // Whose part file holds a whole image.
    std::vector<bool> complete(count, false);
    std::vector<std::size_t> refused;
    for (std::size_t k = 0; k < streamed.size(); ++k) {
        const std::size_t i = streamed[k];
        const RunResult& result = results[k];
        if (result.succeeded()) {
            complete[i] = startsWithPngSignature(parts[i]);
            if (!complete[i])
                failures[i] = Text(strings::kCaptureNotAnImage);
        } else if (result.outcome == RunOutcome::Finished && isEmptyOrMissing(parts[i])) {
            // A device too old to stream refuses at once and sends nothing.
            refused.push_back(i);
        } else {
            failures[i] = runFailureText(result, m_ports.encoding);
        }
    }

    // Those take the three steps of old. Each step runs whether the one
    // before worked or not; the first failure is told.
    if (!refused.empty()) {
        for (const std::size_t i : refused) {
            // The pull must bring a file of its own, not leave the refused
            // stream's empty one to be taken for the image.
            complete[i] = clearPartFile(parts[i]);
            if (!complete[i])
                failures[i] = strings::format(strings::kFileNotWritable, parts[i]);
        }
        using Step = AdbCommand (*)(TextView serial, TextView part);
        const Step steps[] = {
            [](TextView serial, TextView) { return screencapCommand(serial); },
            [](TextView serial, TextView part) { return pullCommand(serial, part); },
            [](TextView serial, TextView) { return removeCommand(serial); },
        };
        for (std::size_t step = 0; step < std::size(steps); ++step) {
            std::vector<AdbCommand> stepCommands;
            for (const std::size_t i : refused)
                stepCommands.push_back(steps[step](m_selection[i], parts[i]));
            const std::vector<RunResult> stepResults = runEach(stepCommands);
            for (std::size_t k = 0; k < refused.size(); ++k) {
                const std::size_t i = refused[k];
                auto failure = runFailureText(stepResults[k], m_ports.encoding);
                if (!failure)
                    continue;
                // Removing the device's copy does not spoil the image.
                if (step + 1 < std::size(steps))
                    complete[i] = false;
                if (!failures[i])
                    failures[i] = std::move(failure);
            }
        }
    }

    std::vector<CaptureResult> outcomes(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::error_code error;
        if (complete[i]) {
            // Only a file that adb wrote there takes the image's place.
            if (isRegularFile(parts[i]))
                std::filesystem::rename(parts[i], files[i], error);
            else
                error = std::make_error_code(std::errc::no_such_file_or_directory);
            outcomes[i].landed = !error;
            if (error && !failures[i])
                failures[i] = strings::format(strings::kFileNotWritable, files[i]);
        }
        if (isRegularFile(parts[i]))
            std::filesystem::remove(parts[i], error);
        outcomes[i].failure = std::move(failures[i]);
    }
    return outcomes;
}

void MainDialog::copySerial() {
    const BusyScope scope(*this);
    if (!scope.entered() || !deviceChosenOrTold())
        return;
    Text text;
    for (std::size_t i = 0; i < m_selection.size(); ++i)
        text += (i == 0 ? Text() : m_settings.lineEnd) + m_selection[i];
    copyToClipboard(text);
}

bool MainDialog::deviceChosenOrTold() {
    if (!m_selection.empty())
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

void MainDialog::previewPicked(PixelPoint pixel) {
    // Like any other action, dropped while one waits for adb.
    if (m_busy)
        return;
    m_ports.window.setTapTexts(fromAscii(std::to_string(pixel.x)),
                               fromAscii(std::to_string(pixel.y)));
}

void MainDialog::previewTapped(PixelPoint pixel) {
    if (m_busy)
        return;
    previewPicked(pixel);
    tap();
}

bool MainDialog::systemCommand(unsigned command) {
    // Windows keeps the low four bits of a system command for itself.
    const unsigned own = command & 0xFFF0;
    if (own != kAboutCommand && own != kPreviewCommand)
        return false;
    const BusyScope scope(*this);
    if (!scope.entered())
        return true;
    if (own == kPreviewCommand) {
        // Whatever the last single capture left, or the line that says why not.
        m_ports.preview.show(kCaptureFile, previewTitle(m_settings.title));
        return true;
    }
    // Asked only now: which adb a refresh or tap would use.
    m_ports.window.runAboutBox(aboutToolText(run(versionCommand()), m_ports.encoding));
    return true;
}

} // namespace tapdeck
