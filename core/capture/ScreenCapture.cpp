#include "core/capture/ScreenCapture.h"

#include "core/adb/AdbProblem.h"
#include "core/capture/PngCheck.h"
#include "core/dialogs/Strings.h"

namespace tapdeck {

namespace {

// The capture's part file is the program's own: a regular file left by an
// earlier run is cleared; anything else in its place (a folder, a link) is
// never pulled into nor renamed over the image's file.
bool clearPartFile(FileStore& files, TextView part) {
    return files.remove(part);
}

bool nameTooLong(TextView name) {
    return name.size() > kLongestFileName || encodeUtf8Lossy(name).size() > kLongestFileName;
}

// Whether the part file holds a whole image; the reason otherwise.
std::optional<Text> imageProblem(const FileStore& files, TextView part) {
    const auto bytes = files.read(part, kMostCaptureBytes);
    switch (checkPng(bytes ? std::string_view(*bytes) : std::string_view())) {
    case PngVerdict::Whole:
        return std::nullopt;
    case PngVerdict::Damaged:
        return Text(strings::kCaptureNotWhole);
    case PngVerdict::NotPng:
        break;
    }
    // A file too large to read is no screen either.
    if (!bytes && files.kind(part) == FileKind::Regular)
        return Text(strings::kCaptureNotWhole);
    return Text(strings::kCaptureNotAnImage);
}

} // namespace

std::vector<CaptureOutcome> captureScreens(std::span<const Text> serials,
                                           std::span<const Text> files, const CaptureSteps& steps) {
    const std::size_t count = serials.size();
    FileStore& store = steps.files;
    std::vector<std::optional<Text>> failures(count);
    std::vector<Text> parts;
    for (std::size_t i = 0; i < count; ++i) {
        parts.push_back(files[i] + u".part");
        if (nameTooLong(parts[i]))
            failures[i] = Text(strings::kCaptureNameTooLong);
        else if (!clearPartFile(store, parts[i]))
            failures[i] = strings::format(strings::kFileNotWritable, parts[i]);
    }
    if (count == 1 && failures.front())
        return {{false, failures.front()}};

    // The screen streamed into the part file in one run.
    std::vector<std::size_t> streamed;
    for (std::size_t i = 0; i < count; ++i)
        if (!failures[i])
            streamed.push_back(i);
    std::vector<AdbRequest> streams;
    for (const std::size_t i : streamed)
        streams.push_back(request::StreamScreen{serials[i], parts[i]});
    const std::vector<RunResult> results =
        streams.empty() ? std::vector<RunResult>() : steps.runEach(streams);
    // Whose part file holds the device's screen, to be checked.
    std::vector<bool> arrived(count, false);
    std::vector<std::size_t> refused;
    for (std::size_t k = 0; k < streamed.size(); ++k) {
        const std::size_t i = streamed[k];
        const RunResult& result = results[k];
        if (result.succeeded())
            arrived[i] = true;
        else if (result.outcome == RunOutcome::Finished &&
                 refusedStream(result.errorText.empty() ? result.errorLine : result.errorText))
            // A device too old to stream refuses at once; any other failure
            // (the instance gone, offline) is adb's to tell.
            refused.push_back(i);
        else
            failures[i] = steps.failureText(result);
    }

    // Those take the three steps of old. Each step runs whether the one
    // before worked or not; the first failure is told.
    if (!refused.empty()) {
        for (const std::size_t i : refused) {
            // The pull must bring a file of its own, not leave the refused
            // stream's empty one to be taken for the image.
            arrived[i] = clearPartFile(store, parts[i]);
            if (!arrived[i])
                failures[i] = strings::format(strings::kFileNotWritable, parts[i]);
        }
        using Step = AdbRequest (*)(const Text& serial, const Text& part);
        const Step stepRequests[] = {
            [](const Text& serial, const Text&) -> AdbRequest {
                return request::CaptureOnDevice{serial};
            },
            [](const Text& serial, const Text& part) -> AdbRequest {
                return request::PullCapture{serial, part};
            },
            [](const Text& serial, const Text&) -> AdbRequest {
                return request::RemoveDeviceCapture{serial};
            },
        };
        for (std::size_t step = 0; step < std::size(stepRequests); ++step) {
            std::vector<AdbRequest> runs;
            for (const std::size_t i : refused)
                runs.push_back(stepRequests[step](serials[i], parts[i]));
            const std::vector<RunResult> stepResults = steps.runEach(runs);
            for (std::size_t k = 0; k < refused.size(); ++k) {
                const std::size_t i = refused[k];
                auto failure = steps.failureText(stepResults[k]);
                if (!failure)
                    continue;
                // Removing the device's copy does not spoil the image.
                if (step + 1 < std::size(stepRequests))
                    arrived[i] = false;
                if (!failures[i])
                    failures[i] = std::move(failure);
            }
        }
        // A pull that worked but brought no file of its own.
        for (const std::size_t i : refused)
            if (arrived[i] && store.kind(parts[i]) != FileKind::Regular) {
                arrived[i] = false;
                if (!failures[i])
                    failures[i] = strings::format(strings::kFileNotWritable, files[i]);
            }
    }

    std::vector<CaptureOutcome> outcomes(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (arrived[i]) {
            if (auto problem = imageProblem(store, parts[i])) {
                if (!failures[i])
                    failures[i] = std::move(problem);
            } else {
                // Only a file that adb wrote there takes the image's place.
                outcomes[i].landed = store.rename(parts[i], files[i]);
                if (!outcomes[i].landed && !failures[i])
                    failures[i] = strings::format(strings::kFileNotWritable, files[i]);
            }
        }
        if (store.kind(parts[i]) == FileKind::Regular)
            store.remove(parts[i]);
        outcomes[i].failure = std::move(failures[i]);
    }
    return outcomes;
}

} // namespace tapdeck
