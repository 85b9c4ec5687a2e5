#include "core/ui/MainDialog.h"

#include "core/Version.h"
#include "core/adb/AdbProblem.h"
#include "core/adb/DeviceListing.h"
#include "core/adb/server/DeviceTracking.h"
#include "core/capture/ScreenCapture.h"
#include "core/dialogs/ControlIds.h"
#include "core/dialogs/Strings.h"
#include "core/online/VersionCheck.h"
#include "core/preview/PreviewTexts.h"
#include "core/text/Wtoi.h"
#include "core/ui/CaptureFileNames.h"
#include "core/ui/NotReadyReport.h"
#include "core/ui/RunReport.h"
#include "core/ui/SerialText.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_set>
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
            m_dialog.takeSelection();
        // After the pick, so that an entry picked meanwhile stays picked if
        // it stays listed.
        if (auto tracked = std::exchange(m_dialog.m_trackedPending, std::nullopt))
            m_dialog.showTracked(*tracked);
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
    : m_ports(ports), m_settings(std::move(settings)), m_previewFile(kCaptureFile),
      m_previewTitle(previewTitle(m_settings.title)) {}

void MainDialog::takeSelection() {
    m_selection.clear();
    for (const std::size_t row : m_ports.window.selectedRows())
        if (row < m_listed.size())
            m_selection.push_back(m_listed[row]);
    selectionShown();
}

void MainDialog::selectionShown() {
    m_ports.preview.setSelectedCount(m_selection.size());
    if (m_follower)
        m_follower->selectionChanged();
}

std::optional<Text> MainDialog::failureText(const RunResult& result) const {
    return runFailureText(result, m_ports.encoding, m_settings.adbServer);
}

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

RunResult MainDialog::run(const AdbRequest& request) {
    RunResult result = m_ports.runner.run(request, m_settings.toolTimeLimit);
    noteServerRestart(result);
    return result;
}

std::vector<RunResult> MainDialog::runEach(const std::vector<AdbRequest>& requests) {
    if (requests.size() == 1)
        return {run(requests.front())};
    std::vector<RunResult> results = m_ports.runner.runAll(requests, m_settings.toolTimeLimit);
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
            text += u"\n\n" + shownSerial(m_selection[i]) + u": " + *failures[i];
    if (!text.empty())
        m_ports.messages.show(strings::kSomeInstancesFailed + text);
}

void MainDialog::refreshList() {
    const BusyScope scope(*this);
    if (!scope.entered())
        return;
    m_ports.window.setDevices({});
    m_listed.clear();
    m_selection.clear();
    selectionShown();
    RunResult result = run(request::ListDevices{});
    const auto failure = failureText(result);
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
    // The list shows each serial readably; adb gets its own characters.
    m_listed = std::move(listing.serials);
    std::vector<Text> shown;
    for (const Text& serial : m_listed)
        shown.push_back(shownSerial(serial));
    m_ports.window.setDevices(std::move(shown));
    m_ports.deviceWatch.keepWatching();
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

void MainDialog::devicesTracked(std::string serverList) {
    if (m_busy) {
        // The list does not change under a running action.
        m_trackedPending = std::move(serverList);
        return;
    }
    showTracked(serverList);
}

void MainDialog::showTracked(const std::string& serverList) {
    DeviceListing listing =
        parseDeviceListing(adbserver::devicesOutput(serverList), m_ports.encoding);
    if (listing.serials == m_listed)
        return;
    // A set, as a refresh may have listed and selected very many.
    const std::unordered_set<Text> selected(m_selection.begin(), m_selection.end());
    std::vector<Text> shown;
    std::vector<std::size_t> keptRows;
    std::vector<Text> kept;
    for (std::size_t row = 0; row < listing.serials.size(); ++row) {
        const Text& serial = listing.serials[row];
        shown.push_back(shownSerial(serial));
        if (selected.contains(serial)) {
            keptRows.push_back(row);
            kept.push_back(serial);
        }
    }
    m_listed = std::move(listing.serials);
    m_ports.window.setDevices(std::move(shown));
    if (!keptRows.empty())
        m_ports.window.selectRows(keptRows);
    if (kept != m_selection) {
        m_selection = std::move(kept);
        selectionShown();
    }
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
    takeSelection();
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
    std::vector<AdbRequest> taps;
    for (const Text& serial : m_selection)
        taps.push_back(request::Tap{serial, x, y});
    std::vector<std::optional<Text>> failures;
    for (const RunResult& result : runEach(taps))
        failures.push_back(failureText(result));
    tellFailures(failures);
}

void MainDialog::capture() {
    const BusyScope scope(*this);
    if (!scope.entered() || !deviceChosenOrTold())
        return;
    // One instance keeps the one file it always had; several get a file each
    // and leave screen.bmp alone.
    const bool several = m_selection.size() > 1;
    const std::vector<Text> files =
        several ? captureFileNames(m_selection) : std::vector<Text>{Text(kCaptureFile)};
    const CaptureSteps steps{
        .runEach = [this](const std::vector<AdbRequest>& requests) { return runEach(requests); },
        .failureText = [this](const RunResult& result) { return failureText(result); },
        .files = m_ports.files,
    };
    const std::vector<CaptureOutcome> outcomes = captureScreens(m_selection, files, steps);
    // The first instance's screen is shown before any failure is told: its
    // new image, or, when it failed, what its file holds rather than another
    // instance's older image.
    const Text title =
        previewTitle(m_settings.title, several ? shownSerial(m_selection.front()) : Text());
    if (outcomes.front().landed || (several && m_ports.preview.isOpen())) {
        m_previewFile = files.front();
        m_previewTitle = title;
        m_ports.preview.show(m_previewFile, m_previewTitle);
        if (m_follower)
            m_follower->captureShown();
    }
    std::vector<std::optional<Text>> failures;
    for (const CaptureOutcome& outcome : outcomes)
        failures.push_back(outcome.failure);
    tellFailures(failures);
}

void MainDialog::copySerial() {
    const BusyScope scope(*this);
    if (!scope.entered() || !deviceChosenOrTold())
        return;
    Text text;
    for (std::size_t i = 0; i < m_selection.size(); ++i)
        text += (i == 0 ? Text() : m_settings.lineEnd) + shownSerial(m_selection[i]);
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

void MainDialog::escape() {
    // The preview never takes the keys, so its Esc lands here: the first one
    // puts the preview away, the next ends the program as it always did.
    if (m_ports.preview.isOpen()) {
        m_ports.preview.close();
        return;
    }
    exit();
}

void MainDialog::previewPicked(PixelPoint pixel) {
    // Like any other action, dropped while one waits for adb, never run late;
    // the preview says why nothing happened.
    if (m_busy) {
        m_ports.preview.tell(strings::kPreviewBusy);
        return;
    }
    m_ports.window.setTapTexts(fromAscii(std::to_string(pixel.x)),
                               fromAscii(std::to_string(pixel.y)));
}

void MainDialog::perform(Action action) {
    switch (action) {
    case Action::RefreshList:
        return refreshList();
    case Action::CopySerial:
        return copySerial();
    case Action::Tap:
        return tap();
    case Action::Capture:
        return capture();
    case Action::Exit:
        return exit();
    case Action::Escape:
        return escape();
    case Action::ShowAbout:
        return showAbout();
    case Action::ShowPreview:
        return showPreview();
    case Action::PickedDevices:
        return selectionChanged();
    }
}

void MainDialog::showPreview() {
    const BusyScope scope(*this);
    if (!scope.entered())
        return;
    // The image the last capture showed (the first selected instance's file
    // after several), or the line that says why there is none.
    m_ports.preview.show(m_previewFile, m_previewTitle);
    if (m_follower)
        m_follower->previewOpened();
}

void MainDialog::showAbout() {
    const BusyScope scope(*this);
    if (!scope.entered())
        return;
    // Asked only now: which adb a refresh or tap would use.
    m_ports.window.runAboutBox(aboutToolText(run(request::ShowVersion{}), m_ports.encoding));
}

} // namespace tapdeck
